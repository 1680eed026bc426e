// The harness imports selenium-webdriver's HTTP client by its file name; its types are published
// under the folder's name.
declare module "selenium-webdriver/http/index.js" {
  export * from "selenium-webdriver/http";
}
