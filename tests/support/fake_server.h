// A fake HTTP service on 127.0.0.1 that records each request and answers from
// handlers registered per method and path.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace velmora::test {

struct RecordedRequest {
  std::string method;
  std::string path;                                 // without the query
  std::string query;                                // raw, without "?"
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const;  // first value or ""
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers = {};
  // Announces the whole body's length but sends only this many bytes, then
  // drops the connection.
  std::optional<std::size_t> cut_after = std::nullopt;
  // Sends the head, then holds the body back until release_hanging() or the
  // server's end.
  bool hang = false;
  // Sends the head, then `body` again and again (chunked) until the client
  // goes away: a body without end.
  bool endless = false;
  // Announces the body's length and sends it one byte every `drip`, as a
  // server that never quite stops; the server's end drops it.
  std::optional<std::chrono::milliseconds> drip = std::nullopt;
};

class FakeServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  FakeServer();  // listens on a free port of 127.0.0.1 at once
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:PORT"

  // Answers `method` on `path` (exact, query ignored). Later registrations win.
  void on(const std::string& method, const std::string& path, Handler handler);
  void get(const std::string& path, Reply reply);
  // Answers every GET under `prefix` from files of `root` (404 when absent).
  void serve_folder(const std::string& prefix, const std::string& root);

  // Lets every hanging reply end (with a dropped connection).
  void release_hanging();
  // How many hanging replies have sent their head and are holding back.
  std::size_t hanging_count() const;

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  void clear_requests();

 private:
  void handle(const RecordedRequest& request, Reply& reply);
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::pair<std::pair<std::string, std::string>, Handler>> handlers_;
  std::vector<std::pair<std::string, std::string>> folders_;
  mutable std::condition_variable hang_signal_;
  bool released_ = false;
  std::size_t hanging_ = 0;
};

// A 200 answer whose body never ends: 16 KiB of "e" again and again.
Reply endless_reply(std::string content_type = "application/octet-stream");

// A port on 127.0.0.1 where nothing listens.
int closed_port();

// A port on 127.0.0.1 that takes connections (the system completes them)
// and never reads nor answers: a server that stopped.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  std::string url() const;  // "http://127.0.0.1:PORT"

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace velmora::test
