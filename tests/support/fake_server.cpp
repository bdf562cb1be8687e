/*
 * Runs an HTTP server on the loopback address in a background thread and answers from what the
 * test registered. One route lambda serves the five methods: it copies the request, lets handle()
 * record it and choose a Reply, then turns the Reply's options into a way of sending the body.
 * Hanging and dripping bodies wait on hang_signal_ under mutex_, the lock that also guards the
 * recorded requests, handlers and folders. The socket helpers at the end need no HTTP server: they
 * give a port without a listener and one that never answers.
 */
#include "support/fake_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace velmora::test {

namespace {
std::string lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string query_of(const httplib::Request& req) {
  auto at = req.target.find('?');
  // Taken from the raw target, so nothing is decoded: "/a?x=1&y" gives "x=1&y", and a target
  // without "?" gives "".
  return at == std::string::npos ? std::string() : req.target.substr(at + 1);
}
}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  // The route stores names in lower case, so the name asked for must be lowered too.
  auto found = headers.find(lower(name));
  return found == headers.end() ? std::string() : found->second;
}

FakeServer::FakeServer() : server_(std::make_unique<httplib::Server>()) {
  // cpp-httplib holds a thread per kept-alive connection; clients that open
  // many connections at once (parallel downloads) need more than the default.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  auto route = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded;
    recorded.method = req.method;
    recorded.path = req.path;
    recorded.query = query_of(req);
    // The multimap keeps a header that was sent several times as several entries.
    for (const auto& [name, value] : req.headers) recorded.headers.emplace(lower(name), value);
    recorded.body = req.body;
    Reply reply;
    handle(recorded, reply);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    // The options are tested in this order, so a Reply that sets several follows the first:
    // cut_after, endless, drip, then hang.
    if (reply.cut_after) {
      // With a body of 10 bytes and cut_after 4, the head announces 10 and 4 are sent; a cut
      // beyond the body is clamped to its size.
      std::string sent = reply.body.substr(0, std::min(*reply.cut_after, reply.body.size()));
      res.set_content_provider(reply.body.size(), reply.content_type,
                               [sent](size_t, size_t, httplib::DataSink& sink) {
                                 if (!sent.empty()) sink.write(sent.data(), sent.size());
                                 return false;  // the connection drops here
                               });
    } else if (reply.endless) {
      // An empty body would give the endless stream nothing to repeat, so 64 KiB of filler stands
      // in.
      const std::string piece = reply.body.empty() ? std::string(64 * 1024, 'e') : reply.body;
      res.set_chunked_content_provider(reply.content_type, [piece](size_t, httplib::DataSink& sink) {
        // The result of the write is passed on, so a failed write to a departed client ends the
        // stream.
        return sink.write(piece.data(), piece.size());
      });
    } else if (reply.drip) {
      res.set_content_provider(
          reply.body.size(), reply.content_type,
          [this, body = reply.body, every = *reply.drip](size_t offset, size_t, httplib::DataSink& sink) {
            std::unique_lock lock(mutex_);
            // The wait doubles as the delay between bytes: a timeout yields false and sends the
            // next byte, while a release yields true and drops the connection at once.
            if (hang_signal_.wait_for(lock, every, [this] { return released_; })) return false;
            // Unlocked before the write, so that a slow client cannot block other requests on
            // mutex_.
            lock.unlock();
            return sink.write(body.data() + offset, 1);
          });
    } else if (reply.hang) {
      // At least one byte is announced, since a length of zero would leave the provider nothing to
      // be asked for.
      res.set_content_provider(std::max<std::size_t>(reply.body.size(), 1), reply.content_type,
                               [this](size_t, size_t, httplib::DataSink&) {
                                 std::unique_lock lock(mutex_);
                                 // Counted and signalled under the lock before waiting, so
                                 // hanging_count() includes this reply until it is released.
                                 ++hanging_;
                                 hang_signal_.notify_all();
                                 hang_signal_.wait(lock, [this] { return released_; });
                                 --hanging_;
                                 return false;
                               });
    } else {
      res.set_content(reply.body, reply.content_type);
    }
  };
  server_->Get(".*", route);
  server_->Post(".*", route);
  server_->Put(".*", route);
  server_->Patch(".*", route);
  server_->Delete(".*", route);
  // Binding happens here and not in the thread, so port_ is set before the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // cpp-httplib 0.11 has no wait_until_ready(); the socket already listens,
  // so this only waits for the accept loop to start.
  while (!server_->is_running()) std::this_thread::yield();
}

FakeServer::~FakeServer() {
  // Must come before the join: the listening thread waits for its workers to finish, and a hanging
  // one would never do so.
  release_hanging();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard guard(mutex_);
  // Inserted at the front because handle() takes the first match, which makes the newest
  // registration win.
  handlers_.insert(handlers_.begin(), {{method, path}, std::move(handler)});
}

void FakeServer::get(const std::string& path, Reply reply) {
  on("GET", path, [reply](const RecordedRequest&) { return reply; });
}

void FakeServer::serve_folder(const std::string& prefix, const std::string& root) {
  std::lock_guard guard(mutex_);
  folders_.emplace_back(prefix, root);
}

void FakeServer::handle(const RecordedRequest& request, Reply& reply) {
  Handler handler;
  std::vector<std::pair<std::string, std::string>> folders;
  {
    std::lock_guard guard(mutex_);
    // Recorded before the answer is chosen, so requests still being held and those that end in 404
    // are counted too.
    requests_.push_back(request);
    for (const auto& [key, h] : handlers_) {
      if (key.first == request.method && key.second == request.path) {
        handler = h;
        break;
      }
    }
    // Handler and folders are copied out so that the lock is dropped before either is used: a
    // handler may then block, or call back into this server, without stalling other requests.
    folders = folders_;
  }
  if (handler) {
    reply = handler(request);
    return;
  }
  if (request.method == "GET") {
    for (const auto& [prefix, root] : folders) {
      // Folders are tried in the order of registration, and the first matching prefix decides: a
      // missing file there leads to the 404, not to the next folder. With prefix "/files/", the
      // path "/files/a/b.jar" reads "a/b.jar" under the root.
      if (request.path.rfind(prefix, 0) != 0) continue;
      std::string rest = request.path.substr(prefix.size());
      if (rest.find("..") != std::string::npos) break;
      std::ifstream in(root + "/" + rest, std::ios::binary);
      if (!in) break;
      std::ostringstream bytes;
      bytes << in.rdbuf();
      reply = Reply{200, bytes.str(), "application/octet-stream", {}};
      return;
    }
  }
  reply = Reply{404, "not found", "text/plain", {}};
}

void FakeServer::release_hanging() {
  std::lock_guard guard(mutex_);
  // Never set back to false, so hanging replies that start later end at once.
  released_ = true;
  hang_signal_.notify_all();
}

std::size_t FakeServer::hanging_count() const {
  std::lock_guard guard(mutex_);
  return hanging_;
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

std::size_t FakeServer::request_count() const {
  std::lock_guard guard(mutex_);
  return requests_.size();
}

void FakeServer::clear_requests() {
  std::lock_guard guard(mutex_);
  requests_.clear();
}

Reply endless_reply(std::string content_type) {
  // The body is the piece that the route sends over and over, not the whole answer.
  Reply reply{200, std::string(16 * 1024, 'e'), std::move(content_type)};
  reply.endless = true;
  return reply;
}

int closed_port() {
  // Bind an ephemeral port, note it, and close it again: nothing listens there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, which getsockname() then reads back.
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

SilentPort::SilentPort() {
  // The socket listens but accept() is never called, so clients connect and then wait; it stays
  // open until the destructor.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd_, 16);
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

SilentPort::~SilentPort() { ::close(fd_); }

std::string SilentPort::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace velmora::test
