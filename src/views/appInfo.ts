// The product's name and version as the page shows them.
export const APP_NAME = "Kestrum";
export const APP_VERSION = __KESTRUM_VERSION__;
