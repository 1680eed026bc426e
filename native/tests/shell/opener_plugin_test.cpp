// The opener's checks of what the page asks for, made before anything is handed to the desktop.
#include "shell/plugins/opener_plugin.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "plugin_calls.hpp"
#include "shell/permissions.hpp"
#include "support/temp_tree.hpp"

namespace kestrum::shell {
namespace {

namespace fs = std::filesystem;
using kestrum::testing::TempTree;
using nlohmann::json;

// A registry with the main window's permissions holding only the opener plugin; next_id gives
// every call a new id.
struct Opener {
  PluginRegistry plugins{main_window_permissions()};
  testing::WireRecorder recorder;
  std::uint64_t next_id = 1;

  Opener() { plugins.add(std::make_unique<OpenerPlugin>()); }

  // The call's answer ({"id", "error"} or {"id", "ok"}) when it came at once; null when the call
  // went on to the desktop.
  json call(const char* operation, json args) {
    // The operation name is prefixed with "plugin:opener|" to form the command the registry
    // routes.
    return testing::call_plugin(plugins, recorder, next_id++,
                                std::string("plugin:opener|") + operation, std::move(args));
  }
};

TEST(OpenUrl, AddressesHoldingControlCharactersAreRefused) {
  Opener opener;
  for (const std::string& url :
       {std::string("https://example.org/\nSet-Cookie: a=b"), std::string("https://example.org/\r"),
        std::string("https://example.org/\0.evil.example", 34),
        std::string("mailto:me@example.org\t--attach=/etc/passwd"),
        std::string("https://example.org/\x7f"), std::string("https://example.org/\xc2\x85")}) {
    // Every one of these addresses, whatever the control character, gets the same error.
    EXPECT_EQ(opener.call("open_url", {{"url", url}})["error"],
              "plugin:opener|open_url not allowed: the address holds a control character")
        << json(url).dump();
  }
}

TEST(RevealItem, NamesTheEntryThatThePathNames) {
  TempTree tree;
  const fs::path doc = tree.text_file("me/doc.txt", "x");
  const fs::path folder = tree.dir("me/folder");
  // A link whose target is missing; the case below expects the link itself as the entry.
  const fs::path link = tree.symlink("me/dangling", tree / "missing");
  struct Case {
    std::string text;
    fs::path entry;
  };
  // Trailing slashes, "." and ".." are resolved in the text alone: "missing/../me/doc.txt" names
  // doc although missing does not exist, and "/.." stays at "/".
  const Case cases[] = {
      {doc.string(), doc},
      {doc.string() + "/", doc},
      {doc.string() + "//", doc},
      {(tree / "me/./doc.txt").string(), doc},
      {(tree / "me/folder/../doc.txt").string(), doc},
      {(tree / "missing/../me/doc.txt").string(), doc},
      {(tree / "me//folder/.").string(), folder},
      {folder.string() + "/", folder},
      {link.string(), link},
      {"/", "/"},
      {"/..", "/"},
  };
  for (const Case& c : cases) {
    const auto entries = revealed_entries({c.text});
    ASSERT_TRUE(entries) << c.text << ": " << entries.error();
    EXPECT_EQ(*entries, std::vector<fs::path>{c.entry}) << c.text;
  }
}

TEST(RevealItem, PathsThatAreNotAbsoluteOrNameNothingAreRefused) {
  TempTree tree;
  const fs::path doc = tree.text_file("me/doc.txt", "x");
  Opener opener;
  struct Case {
    std::string text;
    std::string error;  // after "command `plugin:opener|reveal_item`: "
  };
  const Case cases[] = {
      {"relative/path", "relative/path is not an absolute path"},
      {(tree / "me/missing.txt").string(), (tree / "me/missing.txt").string() + " does not exist"},
      {doc.string() + std::string("\0/x", 3),
       doc.string() + std::string("\0/x", 3) + " does not exist"},
  };
  for (const Case& c : cases) {
    // The valid doc comes first, yet the whole call is refused with an error naming only the bad
    // path.
    EXPECT_EQ(opener.call("reveal_item", {{"paths", {doc.string(), c.text}}})["error"],
              "command `plugin:opener|reveal_item`: " + c.error)
        << json(c.text).dump();
  }
}

// Without a file manager on the bus, reveal opens folders with the default handler: the folder
// that holds each entry, and never the entry itself.
TEST(RevealItem, TheFallbackOpensOnlyTheFoldersThatHoldTheEntries) {
  TempTree tree;
  const fs::path doc = tree.text_file("me/doc.txt", "x");
  const fs::path other = tree.text_file("me/other.txt", "x");
  const fs::path folder = tree.dir("me/folder");
  const auto entries =
      revealed_entries({doc.string() + "/", other.string(), folder.string() + "/"});
  ASSERT_TRUE(entries);
  EXPECT_EQ(parent_folder_uris(*entries),
            std::vector<std::string>{"file://" + (tree / "me").string()});
  EXPECT_EQ(parent_folder_uris({doc.string() + "/"}),
            std::vector<std::string>{"file://" + (tree / "me").string()});
  // The root has no folder above it, so the root itself is opened.
  EXPECT_EQ(parent_folder_uris({"/"}), std::vector<std::string>{"file:///"});
  // When the folder holding the entry does not exist, no URI is given.
  EXPECT_TRUE(parent_folder_uris({tree / "missing/doc.txt"}).empty())
      << "no folder, nothing opened";
}

}  // namespace
}  // namespace kestrum::shell
