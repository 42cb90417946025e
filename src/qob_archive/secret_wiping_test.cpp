// Passwords are wiped before their memory goes back: this test binary
// replaces the global operator new and delete, and watches the secret pages
// as they are given back, so that it can look at a watched block at the
// moment it is freed.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "qob_archive/archive_opening.h"
#include "qob_archive/protected_archive_for_tests.h"
#include "util/secret_memory.h"
#include "util/temp_dir_for_tests.h"

namespace {

std::atomic<const void*> g_watched{nullptr};
std::size_t g_watched_size = 0;
std::atomic<int> g_verdict{-1};  // -1 not freed yet, 0 freed with secret bytes, 1 freed wiped

void inspect(const void* p) noexcept {
  if (p == nullptr || p != g_watched.load()) return;
  const auto* bytes = static_cast<const unsigned char*>(p);
  bool wiped = true;
  for (std::size_t i = 0; i < g_watched_size; ++i) wiped = wiped && bytes[i] == 0;
  g_verdict = wiped ? 1 : 0;
  g_watched = nullptr;
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The library's own nothrow form (sort buffers use it) must come from the
// same heap as the delete below.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n == 0 ? 1 : n); }
void operator delete(void* p) noexcept {
  inspect(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  inspect(p);
  std::free(p);
}

namespace quobra {
namespace {

void watch(const SecretString& secret) {
  observe_secret_releases_for_tests([](const void* block, std::size_t) { inspect(block); });
  g_verdict = -1;
  g_watched_size = secret.size();
  g_watched = secret.data();
}

TEST(SecretWiping, SecretStringsAreZeroedBeforeTheyAreFreed) {
  {
    SecretString secret("hunter2hunter2");
    watch(secret);
  }
  EXPECT_EQ(g_verdict.load(), 1);
  // Growing moves the text to a new block: the old one is wiped too.
  SecretString growing("first part");
  watch(growing);
  growing.append(std::vector<std::uint8_t>(4096, 'x'));
  EXPECT_EQ(g_verdict.load(), 1);
}

TEST(SecretWiping, PasswordsOfOpenedAndNewArchivesAreWiped) {
  testing::TempDir dir;
  const std::string path = dir / "w.qob";
  testing::write_protected_archive(path, {{"a", testing::text_bytes("abc")}}, "correct horse");

  auto opened = open_archive(testing::options_for(path, "correct horse"));
  ASSERT_TRUE(opened);
  ASSERT_TRUE((*opened)->password);
  watch(*(*opened)->password);
  opened->reset();  // the reader is dropped
  EXPECT_EQ(g_verdict.load(), 1);

  JobOptions options = testing::options_for(path, "correct horse");
  {
    auto protection = prepare_protection(options, testing::kCheapKdf);
    ASSERT_TRUE(protection && protection->password);
    EXPECT_NE(protection->password->data(), options.password.given.data());  // its own copy
    watch(*protection->password);
  }
  EXPECT_EQ(g_verdict.load(), 1);
}

}  // namespace
}  // namespace quobra
