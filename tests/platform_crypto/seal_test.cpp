/*
 * Checks how Sealer seals and opens text with a key kept in a file, and how that file is made,
 * shared and replaced. Sealed text is a prefix followed by base64; unseal returns text without the
 * prefix unchanged and gives nullopt for prefixed text it cannot open. The first seal of a
 * non-empty text makes the key file, while unsealing makes none. Several tests open with one
 * Sealer what another object, thread or process sealed, so the file is all that the two share.
 */
#include "platform/crypto/seal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/digest.h"
#include "support/fs_checks.h"
#include "support/temp_dir.h"

namespace velmora::crypto {
namespace {

using test::mode_of;
using test::TempDir;

TEST(Sealer, RoundTripOfAnyText) {
  TempDir dir;
  const Sealer sealer(dir / "keys" / "seal.key");
  // The length 10 counts "nul", the NUL and "inside" (3 + 1 + 6); without it the string would end
  // at the NUL.
  const std::string texts[] = {"ghp_0123456789abcdef", "é€ \"quoted\" \\ line\nbreak", std::string(5000, 't'),
                               std::string("nul\0inside", 10)};
  for (const auto& plain : texts) {
    const auto sealed = sealer.seal(plain);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE(sealed->starts_with(sealed_prefix)) << *sealed;
    EXPECT_EQ(sealed->find(plain), std::string::npos);
    EXPECT_EQ(sealer.unseal(*sealed), plain);
  }
}

TEST(Sealer, SameTextSealsDifferentlyEachTime) {
  TempDir dir;
  const Sealer sealer(dir / "seal.key");
  // Both calls use one key file, so the difference comes from the sealing itself. Equal results
  // would reveal that two stored values are the same.
  EXPECT_NE(sealer.seal("token").value(), sealer.seal("token").value());
}

TEST(Sealer, KeyFileIsPrivateAndMadeOnFirstSealOnly) {
  TempDir dir;
  const auto key_file = dir / "share" / "velmora-launcher" / "seal.key";
  const Sealer sealer(key_file);
  // Forty bytes are more than the 12 + 16 that nonce and tag take, so this text is not too short:
  // it fails for want of a key. A key made at this point could not open it anyway.
  EXPECT_EQ(sealer.unseal("sealed:v1:" + base64_encode(std::string(40, 'x'))), std::nullopt);
  // An empty text is returned as it is and needs no key.
  EXPECT_EQ(sealer.seal(""), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "share"));

  ASSERT_TRUE(sealer.seal("token"));
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);
  EXPECT_EQ(std::filesystem::file_size(key_file), 32u);
  // The key is the only entry, so making it leaves no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(key_file.parent_path()), {}), 1);
}

TEST(Sealer, AnotherKeyCannotOpenIt) {
  TempDir dir;
  const auto sealed = Sealer(dir / "mine.key").seal("secret").value();
  const Sealer other(dir / "theirs.key");
  // The second sealer needs a key of its own first; otherwise unseal would fail because the key is
  // missing, not because it is the wrong one.
  ASSERT_TRUE(other.seal("make the other key"));
  EXPECT_EQ(other.unseal(sealed), std::nullopt);
}

TEST(Sealer, AnyChangedByteIsDetected) {
  TempDir dir;
  const Sealer sealer(dir / "seal.key");
  const std::string raw = base64_decode(sealer.seal("secret").value().substr(sealed_prefix.size())).value();
  // The ciphertext is as long as the text, so "secret" gives 12 + 6 + 16 = 34 bytes.
  ASSERT_EQ(raw.size(), 12u + 6u + 16u);
  for (std::size_t at = 0; at < raw.size(); ++at) {  // nonce, ciphertext and tag
    std::string changed = raw;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_EQ(sealer.unseal(std::string(sealed_prefix) + base64_encode(changed)), std::nullopt) << at;
  }
  // In turn: nothing after the prefix, text that does not decode, 27 bytes (one fewer than nonce
  // and tag need), and 33 bytes, which are enough for both but lack the last byte of the tag.
  const std::string broken[] = {
      std::string(sealed_prefix),
      std::string(sealed_prefix) + "not base64!",
      std::string(sealed_prefix) + base64_encode(raw.substr(0, 27)),
      std::string(sealed_prefix) + base64_encode(raw.substr(0, raw.size() - 1)),
  };
  for (const auto& text : broken) EXPECT_EQ(sealer.unseal(text), std::nullopt) << text;
}

TEST(Sealer, PlainValuesOfOlderFilesPassThrough) {
  TempDir dir;
  const Sealer sealer(dir / "seal.key");
  // The prefix must match exactly: another version number or a capital S makes the text a plain
  // value.
  for (const std::string plain : {"", "ghp_plain", "sealed:v2:abc", "Sealed:v1:abc"})
    EXPECT_EQ(sealer.unseal(plain), plain);
  EXPECT_FALSE(std::filesystem::exists(dir / "seal.key"));
}

// Whatever stands in the key file's place is kept aside under one new name,
// and a new key lets tokens be sealed again.
TEST(Sealer, DamagedKeyFileIsKeptAsideAndReplaced) {
  // make puts the damaged entry at the key's path; kept is given the path it was moved to and
  // checks that its content or kind survived.
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    std::function<bool(const std::filesystem::path&)> kept;  // the entry set aside
  };
  const auto is_text = [](std::string text) {
    return [text](const std::filesystem::path& p) {
      return std::filesystem::is_regular_file(p) && test::read_text(p) == text;
    };
  };
  // A key is 32 bytes long, so 33 is the nearest length that is too long. Opening a pipe for
  // reading normally blocks until a writer comes, so a sealer that opened it like a regular file
  // could hang here.
  const Case cases[] = {
      {"too short", [](const auto& p) { test::write_text(p, "short"); }, is_text("short")},
      {"too long", [](const auto& p) { test::write_text(p, std::string(33, 'k')); },
       is_text(std::string(33, 'k'))},
      {"empty", [](const auto& p) { test::write_text(p, ""); }, is_text("")},
      {"a folder", [](const auto& p) { test::write_text(p / "inside", "x"); },
       [](const auto& p) { return std::filesystem::exists(p / "inside"); }},
      {"a pipe", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const auto& p) { return std::filesystem::is_fifo(p); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto key_file = dir / "seal.key";
    c.make(key_file);
    const Sealer sealer(key_file);
    const auto sealed = sealer.seal("token");
    ASSERT_TRUE(sealed.has_value()) << c.name;
    EXPECT_EQ(sealer.unseal(*sealed), "token") << c.name;
    ASSERT_TRUE(std::filesystem::is_regular_file(key_file)) << c.name;
    EXPECT_EQ(std::filesystem::file_size(key_file), 32u) << c.name;
    EXPECT_EQ(mode_of(key_file), 0600u) << c.name;
    // The folder is new for each case, so whatever lies beside the key was left by the seal.
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path() != key_file) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u) << c.name;
    EXPECT_TRUE(aside[0].filename().string().starts_with("seal.key.invalid-")) << aside[0];
    EXPECT_TRUE(c.kept(aside[0])) << c.name;
    // The new key stays: a second seal reads it back.
    EXPECT_EQ(Sealer(key_file).unseal(*Sealer(key_file).seal("again")), "again") << c.name;
  }
}

// Launchers in several processes (portable copies share the user's key) that
// find the same damaged key all end with the one new key.
TEST(Sealer, ProcessesMendingOneDamagedKeyAgreeOnTheNewOne) {
  // How the processes overlap differs from run to run, so several rounds give a clash more chances
  // to show.
  for (int round = 0; round < 5; ++round) {
    TempDir dir;
    const auto key_file = dir / "seal.key";
    test::write_text(key_file, "short");
    constexpr int count = 8;
    std::vector<std::pair<pid_t, int>> children;  // pid, read end of its pipe
    for (int i = 0; i < count; ++i) {
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The child leaves through _exit, so it never returns into the test runner to carry on with
      // the parent's tests.
      if (pid == 0) {
        ::close(ends[0]);
        // A failed seal sends nothing and still exits with 0. The parent then unseals "", gets ""
        // back and sees that it is not "token i".
        const std::string sealed = Sealer(key_file).seal("token " + std::to_string(i)).value_or("");
        const bool sent =
            ::write(ends[1], sealed.data(), sealed.size()) == static_cast<ssize_t>(sealed.size());
        ::_exit(sent ? 0 : 1);
      }
      ::close(ends[1]);
      // The parent has closed its write end, and children forked later inherit only read ends, so
      // the read loop below meets the end of the file once this child exits.
      children.emplace_back(pid, ends[0]);
    }
    const Sealer sealer(key_file);
    for (int i = 0; i < count; ++i) {
      std::string sealed;
      char buffer[256];
      for (ssize_t got; (got = ::read(children[i].second, buffer, sizeof buffer)) > 0;)
        sealed.append(buffer, got);
      ::close(children[i].second);
      int status = 0;
      ::waitpid(children[i].first, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << i;
      // This opens only with the key that the child sealed with, so a child that used a key since
      // replaced would fail here.
      EXPECT_EQ(sealer.unseal(sealed), "token " + std::to_string(i))
          << "round " << round << ", process " << i;
    }
    // The damaged file was kept aside once, not the new key after it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << round;
  }
}

TEST(Sealer, ConcurrentFirstSealsAgreeOnOneKey) {
  TempDir dir;
  const auto key_file = dir / "new" / "seal.key";
  constexpr int count = 16;
  // Sized before the threads start: each one writes only its own element, so they need no lock and
  // nothing is reallocated under them.
  std::vector<std::optional<std::string>> sealed(count);
  std::vector<std::thread> threads;
  // Each thread has its own Sealer and the folder does not exist yet, so the threads can agree
  // only through the file system.
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] { sealed[i] = Sealer(key_file).seal("token " + std::to_string(i)); });
  for (auto& thread : threads) thread.join();
  const Sealer sealer(key_file);
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(sealed[i].has_value()) << i;
    EXPECT_EQ(sealer.unseal(*sealed[i]), "token " + std::to_string(i));
  }
  // Threads that lost the race must leave no second key or temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(key_file.parent_path()), {}), 1);
}

// Sets or clears environment variables for one test and puts them back.
class Environment {
 public:
  // The old value is copied before the change, because setenv and unsetenv may invalidate the
  // pointer from getenv. A null value clears the variable.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Restores in reverse order, so a name set twice ends with its first saved value: going from a
  // to b to c saves a and b, then puts back b and last a.
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  // nullopt marks a variable that was unset, which must be cleared again rather than set to an
  // empty string.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Sealer, DefaultKeyFileIsInTheUsersDataFolder) {
  // A null pointer means unset, apart from the empty string of the third case. Unset, empty and
  // relative XDG_DATA_HOME all fall back to HOME, and with neither variable the path is empty.
  const struct {
    const char* xdg_data_home;
    const char* home;
    std::filesystem::path expected;
  } cases[] = {
      {"/data", "/home/u", "/data/velmora-launcher/seal.key"},
      {nullptr, "/home/u", "/home/u/.local/share/velmora-launcher/seal.key"},
      {"", "/home/u", "/home/u/.local/share/velmora-launcher/seal.key"},
      {"relative/data", "/home/u", "/home/u/.local/share/velmora-launcher/seal.key"},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    // Made inside the loop, so each case puts the real values back before the next one starts.
    Environment environment;
    environment.set("XDG_DATA_HOME", c.xdg_data_home);
    environment.set("HOME", c.home);
    EXPECT_EQ(Sealer::default_key_file().lexically_normal(), c.expected.lexically_normal())
        << (c.xdg_data_home ? c.xdg_data_home : "(unset)");
  }
}

TEST(Sealer, WithoutAKeyFileNothingIsSealed) {
  const Sealer sealer{std::filesystem::path()};
  // The caller gets nullopt rather than the unsealed token, so it can tell that nothing was
  // protected. An empty path is also what default_key_file gives when HOME and XDG_DATA_HOME are
  // both unset.
  EXPECT_EQ(sealer.seal("token"), std::nullopt);
  EXPECT_EQ(sealer.seal(""), "");
}

}  // namespace
}  // namespace velmora::crypto
