// A build without an update server makes no network request at all. Every connection libcurl
// would open goes to a proxy of the test's own instead (curl takes its proxy from the
// environment), and the proxy counts them, so a request to any host, by name or by address, shows.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"
#include "support/scoped_env.hpp"
#include "update/updater.hpp"

namespace kestrum::update {
namespace {

// Listens on a free port of 127.0.0.1, and counts and closes every connection made to it.
class ConnectionCounter {
 public:
  ConnectionCounter() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket_ || ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_.get(), 8) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { count(); });
  }
  ~ConnectionCounter() {
    done_ = true;
    thread_.join();
  }
  ConnectionCounter(const ConnectionCounter&) = delete;
  ConnectionCounter& operator=(const ConnectionCounter&) = delete;

  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }

 private:
  void count() {
    while (!done_) {
      pollfd waiting{socket_.get(), POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      // Closed at once: the client's request fails quickly instead of waiting for an answer.
      UniqueFd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection) ++connections_;
    }
  }

  UniqueFd socket_;
  int port_ = 0;
  std::atomic<bool> done_ = false;
  std::atomic<int> connections_ = 0;
  std::thread thread_;
};

TEST(UpdatesOff, ABuildWithoutAServerChecksWithoutAnyConnection) {
  const ConnectionCounter proxy;
  std::vector<std::unique_ptr<kestrum::testing::ScopedEnv>> environment;
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    environment.push_back(std::make_unique<kestrum::testing::ScopedEnv>(name, proxy.address()));
  }
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    environment.push_back(std::make_unique<kestrum::testing::ScopedEnv>(name, nullptr));
  }

  UpdateSettings settings = build_update_settings();
  settings.server_address.clear();
  EXPECT_FALSE(updates_configured(settings));
  auto found = check_for_update(settings);
  ASSERT_TRUE(found) << found.error();
  EXPECT_FALSE(found->has_value());
  EXPECT_EQ(proxy.connections(), 0);

  // The same check with a server does reach the proxy, which hangs up on it: the counter sees
  // what the updater would send.
  settings.server_address = "https://updates.example.invalid";
  found = check_for_update(settings);
  ASSERT_FALSE(found);
  EXPECT_EQ(proxy.connections(), 1);
}

}  // namespace
}  // namespace kestrum::update
