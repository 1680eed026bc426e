// The product's name and version as the page shows them.
export const APP_NAME = "Kestrum";
export const APP_VERSION = "0.1.0";
