#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/http/client.h"
#include "platform/http/transfer_pool.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace velmora::http {
namespace {

using test::FakeServer;
using test::RecordedRequest;
using test::Reply;

std::string random_bytes(std::size_t size) {
  std::mt19937_64 random(size);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A POST of `file` to `url`, its body read from the file as it goes.
Request file_post(const std::string& url, const std::filesystem::path& file) {
  auto body = FileBody::open(file);
  EXPECT_TRUE(body) << body.error().message();
  Request request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/zip"}};
  request.body_file = *body;
  return request;
}

// The server answers with the size it received, not the bytes: the answer
// stays small whatever the upload.
void echo_size(FakeServer& server, const std::string& method, const std::string& path) {
  server.on(method, path, [](const RecordedRequest& request) {
    return Reply{201, std::to_string(request.body.size()), "text/plain"};
  });
}

TEST(FileBodies, ArriveWholeWithTheirLengthAndNoChunksPastTheInMemoryBound) {
  test::TempDir dir;
  FakeServer server;
  echo_size(server, "POST", "/upload");
  echo_size(server, "PUT", "/upload");
  const Limits limits;
  // Past the bound a whole-body read may hold, and not a multiple of any buffer.
  const std::string bytes = random_bytes(limits.max_body + 1'000'003);
  test::write_text(dir / "archive.zip", bytes);

  Client client;
  for (const char* method : {"POST", "PUT"}) {
    SCOPED_TRACE(method);
    server.clear_requests();
    Request request = file_post(server.url() + "/upload", dir / "archive.zip");
    request.method = method;
    auto response = client.send(request);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, std::to_string(bytes.size()));
    const RecordedRequest recorded = server.requests().at(0);
    EXPECT_EQ(recorded.method, method);
    EXPECT_TRUE(recorded.body == bytes);  // not EXPECT_EQ: a mismatch would print 17 MB
    EXPECT_EQ(recorded.header("content-length"), std::to_string(bytes.size()));
    EXPECT_EQ(recorded.header("transfer-encoding"), "");
    EXPECT_EQ(recorded.header("expect"), "");
    EXPECT_EQ(recorded.header("content-type"), "application/zip");
  }

  // An empty file is an empty body, announced as such.
  test::write_text(dir / "empty", "");
  server.clear_requests();
  auto empty = client.send(file_post(server.url() + "/upload", dir / "empty"));
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ(empty->body, "0");
  EXPECT_EQ(server.requests().at(0).header("content-length"), "0");
}

TEST(FileBodies, AreSentAgainWholeAfterARedirectInsideTheirOriginAndNeverElsewhere) {
  test::TempDir dir;
  FakeServer first;
  FakeServer other;
  const std::string bytes = random_bytes(300'000);
  test::write_text(dir / "body", bytes);
  first.on("POST", "/jump", [](const RecordedRequest&) {
    return Reply{307, "", "text/plain", {{"Location", "/landing"}}};
  });
  first.on("POST", "/away", [&other](const RecordedRequest&) {
    return Reply{308, "", "text/plain", {{"Location", other.url() + "/landing"}}};
  });
  echo_size(first, "POST", "/landing");
  echo_size(other, "POST", "/landing");

  Client client;
  auto inside = client.send(file_post(first.url() + "/jump", dir / "body"));
  ASSERT_TRUE(inside) << inside.error().text();
  EXPECT_EQ(inside->body, std::to_string(bytes.size()));
  EXPECT_TRUE(first.requests().back().body == bytes);

  const std::string away = first.url() + "/away";
  auto across = client.send(file_post(away, dir / "body"));
  ASSERT_FALSE(across) << across->body;
  EXPECT_EQ(across.error().text(), "error following redirect for url (" + away + ")");
  EXPECT_EQ(other.request_count(), 0u);
}

TEST(FileBodies, RefusalsAndAFileThatShrinksWhileSent) {
  test::TempDir dir;
  FakeServer server;
  echo_size(server, "POST", "/upload");
  test::write_text(dir / "body", random_bytes(2'000'000));

  // Text and a file at once: nothing is sent.
  Request both = file_post(server.url() + "/upload", dir / "body");
  both.body = "text";
  auto refused = Client().send(both);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "builder error");
  EXPECT_EQ(server.request_count(), 0u);

  auto folder = FileBody::open(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), std::errc::is_a_directory);
  auto missing = FileBody::open(dir / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);

  // The length was taken at opening: a file cut short since then cannot be
  // sent as announced, and the request fails rather than send less.
  Request shrunk = file_post(server.url() + "/upload", dir / "body");
  std::filesystem::resize_file(dir / "body", 1'000'000);
  const std::string url = server.url() + "/upload";
  auto cut = Client().send(shrunk);
  ASSERT_FALSE(cut) << cut->body;
  EXPECT_EQ(cut.error().text(), "error sending request for url (" + url + ")");
}

// The pool starts each transfer from a copy of the queued request: its body,
// text or file, must outlive that copy.
TEST(FileBodies, ThePoolSendsTextAndFileBodiesWhole) {
  test::TempDir dir;
  FakeServer server;
  server.on("POST", "/echo", [](const RecordedRequest& request) {
    return Reply{200, request.body, "text/plain"};
  });
  const std::string bytes = random_bytes(200'000);
  test::write_text(dir / "body", bytes);
  TransferPool pool(2);
  Request text;
  text.method = "POST";
  text.url = server.url() + "/echo";
  text.headers = {{"Content-Type", "application/octet-stream"}};
  text.body = bytes;
  auto from_text = pool.fetch(text);
  auto from_file = pool.fetch(file_post(server.url() + "/echo", dir / "body"));
  for (auto* fetched : {&from_text, &from_file}) {
    auto response = fetched->get();
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_TRUE(response->body == bytes);
  }
}

}  // namespace
}  // namespace velmora::http
