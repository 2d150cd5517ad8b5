/*
 * Serves scripted answers over real sockets, so that an HTTP client can be tested without a
 * network. One thread accepts connections and starts another for each, which reads the request,
 * records it, looks up the answer for its path and closes the socket after replying. The scripted
 * answers and the recorded requests are shared with the test's thread under one mutex, while an
 * atomic flag tells the threads to end. A test scripts a path with Answer before its client
 * fetches Url of that path; a path without a script gets a 404.
 */
#pragma once

// An HTTP/1.1 server of the tests' own on the loopback address: each path answers as the test
// scripts it (ranges honoured or ignored, redirects, a body longer than its Content-Length, no
// answer at all), one request a connection. It serves until it goes out of scope.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// Handle fills this by position for its 404 answer, so the order of the fields matters.
struct TScriptedAnswer {
  int Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // Counts only with Status 200; when false, a range request gets the whole body and status 200.
  bool HonourRange = true;
  bool Silent = false;    // accepts the request and never answers
  size_t ExtraBytes = 0;  // sent beyond the Content-Length it announces
};

class TLoopbackServer {
 public:
  TLoopbackServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system picks a free one, and getsockname reads it back
    // for Url.
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket already listens: a client that connects before the first
    // accept waits in the queue.
    thread_ = std::thread([this] { Serve(); });
  }
  // The accepting thread is joined first, as it is the one that adds to connections_; after that
  // the list can be walked without a lock. The flag also releases handlers that are holding a
  // silent answer.
  ~TLoopbackServer() {
    stop_ = true;
    thread_.join();
    for (std::thread& t : connections_) t.join();
    close(listener_);
  }
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Replaces an earlier answer for the path, also while serving; a request already looked up keeps
  // its own copy.
  void Answer(const std::string& path, TScriptedAnswer answer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = std::move(answer);
  }
  // The requests that came, as "GET /path" with the Range header when there was one.
  std::vector<std::string> Requests() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      // The wait ends after 50 ms so that stop_ is looked at again; a bare accept could block the
      // destructor's join for good.
      if (poll(&wait, 1, 50) <= 0) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      connections_.emplace_back([this, client] { Handle(client); });
    }
  }

  void Handle(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    const size_t space = request.find(' ');
    // The second word of the request line: in "GET /a HTTP/1.1" the spaces are at 3 and 6, which
    // gives two characters from 4, "/a".
    const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    std::string range;
    if (const size_t at = request.find("\r\nRange: bytes="); at != std::string::npos) {
      // 15 is the length of the text searched for, line break included; the search for the end
      // starts at 2 to get past that same break.
      range = request.substr(at + 15, request.find("\r\n", at + 2) - at - 15);
    }
    TScriptedAnswer answer{404, {}, "no such path", true, false, 0};
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back("GET " + path + (range.empty() ? "" : " bytes=" + range));
      if (const auto it = answers_.find(path); it != answers_.end()) answer = it->second;
    }
    // The socket stays open, so the client meets silence and not a closed connection.
    if (answer.Silent) {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      close(client);
      return;
    }
    std::string body = answer.Body;
    int status = answer.Status;
    std::string head;
    if (!range.empty() && answer.HonourRange && status == 200) {
      const size_t dash = range.find('-');
      const size_t first = std::stoul(range.substr(0, dash));
      // A range past the end is cut: 10-19 of a 15-byte body sends bytes 10 to 14, announced as
      // 10-14/15.
      const size_t last = std::min(body.size() - 1, std::stoul(range.substr(dash + 1)));
      head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
              std::to_string(body.size()) + "\r\n";
      // Cut only after the header above has taken the full size.
      body = body.substr(first, last - first + 1);
      status = 206;
    }
    for (const auto& [name, value] : answer.Headers) head += name + ": " + value + "\r\n";
    // Content-Length counts the body after any cut but not the extra bytes: 100 with 20 extra
    // announces 100 and sends 120.
    const std::string response = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n" + head +
                                 "Content-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body +
                                 std::string(answer.ExtraBytes, 'x');
    // Without MSG_NOSIGNAL, a client that hangs up early could end the test process with SIGPIPE.
    send(client, response.data(), response.size(), MSG_NOSIGNAL);
    close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> connections_;
  // Guards answers_ and requests_.
  std::mutex mutex_;
  std::map<std::string, TScriptedAnswer> answers_;
  std::vector<std::string> requests_;
};

}  // namespace qv::test
