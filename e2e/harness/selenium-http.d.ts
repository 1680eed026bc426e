// The HTTP layer of selenium-webdriver is imported by its file (the package has no export map for
// Node's ESM resolution); its types are published under the folder's name.
declare module "selenium-webdriver/http/index.js" {
  export * from "selenium-webdriver/http";
}
