/*
 * Checks how open_for_probing treats different sorts of path and how followed_link_path and
 * link_end_path resolve symbolic links, using real entries in a temporary folder. The probing
 * tests cover a regular file, a pipe, a folder, a missing path, a socket and a device. The link
 * test builds one set of links and runs both resolvers over it, since they differ only where a
 * chain of links ends at a missing name.
 */
#include "util/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "util/pipe_probe_for_tests.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

TEST(OpenForProbing, ARegularFileOpensAsAnOrdinaryDescriptor) {
  TempDir dir;
  testing::write_file(dir / "a.qob", "12345678");
  auto file = open_for_probing(dir / "a.qob");
  ASSERT_TRUE(file) << file.error().message();
  std::uint8_t head[8];
  ASSERT_TRUE(FdReader(file->get()).read_exact(head));
  EXPECT_EQ(std::memcmp(head, "12345678", 8), 0);
  // The probe opens with O_NONBLOCK and clears it afterwards, so the flag must be gone here while
  // close-on-exec stays set.
  EXPECT_EQ(::fcntl(file->get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(file->get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(OpenForProbing, ANamedPipeWithNoWriterIsRefusedAtOnce) {
  TempDir dir;
  const std::string pipe = dir / "pipe.qob";
  ASSERT_TRUE(testing::make_named_pipe(pipe));
  // Empty until the lambda below stores the probe's result, which has to outlive that call to be
  // examined.
  std::optional<IoResult<FileHandle>> opened;
  ASSERT_TRUE(testing::returns_without_a_writer(pipe, [&] { opened = open_for_probing(pipe); }));
  ASSERT_FALSE(*opened);
  EXPECT_EQ(opened->error().message(), kNotRegularFile);
}

TEST(OpenForProbing, FoldersMissingPathsAndSocketsFailAsWhatTheyAre) {
  TempDir dir;
  auto folder = open_for_probing(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().os_errno(), EISDIR);

  auto missing = open_for_probing(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), IoErrorKind::NotFound);

  // A socket cannot be opened at all; what matters is that it fails.
  int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir / "s";
  // sun_path is a small fixed array; the strict comparison leaves room for the terminating zero
  // copied below.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_FALSE(open_for_probing(socket_path));
  ::close(sock);

  // Unlike the socket, a device does open, so it is the file type check after the open that
  // refuses it.
  auto device = open_for_probing("/dev/null");
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().message(), kNotRegularFile);
}

// A chain of links is followed to the file it ends at, relative targets
// from each link's own folder; a chain that ends nowhere, or loops, leaves
// the path as given.
TEST(FollowedLinkPath, ChainsEndAtTheirFileOrStayAsGiven) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "far").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((dir / "near").c_str(), 0777), 0);
  testing::write_file(dir / "far/a.qob", std::string("archive"));
  struct Link { std::string at, to; };
  // two.qob takes two hops: near/rel.qob, then ../far/a.qob joined to the folder near. The result
  // keeps its "near/.." because targets are joined as text, not normalized.
  const Link links[] = {{"near/rel.qob", "../far/a.qob"}, {"abs.qob", dir / "far/a.qob"}, {"two.qob", "near/rel.qob"},
                        {"dangling.qob", "far/none.qob"}, {"loop1.qob", "loop2.qob"}, {"loop2.qob", "loop1.qob"}};
  for (const Link& l : links) ASSERT_EQ(::symlink(l.to.c_str(), (dir / l.at).c_str()), 0) << l.at;
  struct Case { std::string path, followed; };
  const Case cases[] = {
      {dir / "far/a.qob", dir / "far/a.qob"},        {dir / "near/rel.qob", dir / "near/../far/a.qob"},
      {dir / "abs.qob", dir / "far/a.qob"},          {dir / "two.qob", dir / "near/../far/a.qob"},
      {dir / "dangling.qob", dir / "dangling.qob"},  {dir / "loop1.qob", dir / "loop1.qob"},
      {dir / "missing.qob", dir / "missing.qob"},
  };
  for (const Case& c : cases) EXPECT_EQ(followed_link_path(c.path), c.followed) << c.path;
  // Up to a name where nothing is, for a file that is missing for a moment.
  EXPECT_EQ(link_end_path(dir / "dangling.qob"), dir / "far/none.qob");
  EXPECT_EQ(link_end_path(dir / "two.qob"), dir / "near/../far/a.qob");
  // A loop never reaches a non-link, so the hop limit ends it and the path comes back as given.
  EXPECT_EQ(link_end_path(dir / "loop1.qob"), dir / "loop1.qob");
  // Nothing was followed before the lookup failed, so there is no other name to give.
  EXPECT_EQ(link_end_path(dir / "missing.qob"), dir / "missing.qob");
}

}  // namespace
}  // namespace quobra
