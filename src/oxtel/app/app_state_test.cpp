// Start-up state of the extractor's window: the recent list, the clean-up of
// old copies, the switches, fonts and title, the header peek behind the probe,
// the statement and the cover, and the self-extractor's state.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "desktop/shell_batching.h"
#include "launch/proposed_destination.h"
#include "oxtel/app/old_copies_cleanup.h"
#include "oxtel/model/open_copy_folder.h"
#include "oxtel/state/archive_probe.h"
#include "oxtel/state/cover_texture.h"
#include "oxtel/state/extractor_launch.h"
#include "oxtel/state/recent_archives.h"
#include "qob_format/archive_format.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "toolkit/recording_toolkit.h"
#include "util/memory_streams.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::run_program;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

void spit(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

fs::path built(std::string_view relative) { return fs::path(QUOBRA_BINARY_DIR) / relative; }

class AppState : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (tmp_.path() / "settings.txt").string());
    env_.set("TMPDIR", (tmp_.path() / "tmp").string());
    env_.unset("XDG_RUNTIME_DIR");
    fs::create_directories(tmp_.path() / "tmp");
  }
  fs::path file(std::string_view name, std::string_view bytes = "x") {
    const fs::path p = tmp_.path() / name;
    fs::create_directories(p.parent_path());
    spit(p, bytes);
    return p;
  }
  // An archive the real archiver writes, with the extra options given.
  fs::path archive(std::string_view name, std::vector<std::string> options) {
    const fs::path in = tmp_.path() / "in";
    fs::create_directories(in);
    spit(in / "hello.txt", "hello, world\n");
    std::vector<std::string> argv{built("bin/quobra").string(), "a", "-y", "-m1"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((tmp_.path() / name).string());
    argv.push_back(in.string());
    auto run = run_program(argv);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return tmp_.path() / name;
  }
  TempFolder tmp_;
  ScopedEnv env_;
};

// ---- recent archives ----

TEST_F(AppState, RecentListKeepsThreeExistingFilesNewestFirst) {
  const auto a = file("a.qob").string(), b = file("b.qob").string(), c = file("c.qob").string(),
             d = file("d.qob").string(), e = file("e.qob").string();
  const std::string gone = (tmp_.path() / "gone.qob").string();
  EXPECT_TRUE(load_recent_archives().empty());
  struct Case {
    std::string stored;
    std::vector<std::string> loaded;
  } cases[] = {
      {a + "|" + b + "|" + c + "|" + d + "|" + e, {a, b, c}},
      {"| |" + a + "||" + gone + "|" + b, {a, b}},  // blanks and deleted files skipped
      {" " + a, {}},                                // not trimmed: no such file
      {tmp_.path().string() + "|" + a, {a}},        // a folder is no archive
  };
  for (const Case& k : cases) EXPECT_EQ(recent_archives_in(k.stored), k.loaded) << k.stored;
}

TEST_F(AppState, RememberingMovesAPathToTheFrontOnce) {
  const auto a = file("a.qob").string(), b = file("b.qob").string(), c = file("c.qob").string(),
             d = file("d.qob").string();
  remember_recent_archive(a);
  EXPECT_EQ(settings_get("oxtel_recent"), a);
  remember_recent_archive(b);
  remember_recent_archive(c);
  remember_recent_archive(d);
  EXPECT_EQ(load_recent_archives(), (std::vector<std::string>{d, c, b}));
  // Spelled with a doubled and a trailing separator, b is still b.
  const std::string b_again = tmp_.path().string() + "//b.qob";
  remember_recent_archive(b_again);
  EXPECT_EQ(settings_get("oxtel_recent"), b_again + "|" + d + "|" + c);
  fs::remove(d);
  remember_recent_archive(a);
  EXPECT_EQ(settings_get("oxtel_recent"), a + "|" + b_again + "|" + c);
}

TEST_F(AppState, RelativePathsAreRememberedAbsolute) {
  file("a.qob");
  fs::create_directories(tmp_.path() / "sub");
  const fs::path started_in = fs::current_path();
  fs::current_path(tmp_.path());
  const fs::path here = fs::current_path();  // the folder as the system names it
  struct Case {
    const char* given;
    std::string stored;
  } cases[] = {
      {"a.qob", (here / "a.qob").string()},
      {"./a.qob", (here / "a.qob").string()},
      {"sub/./../a.qob", (here / "sub/../a.qob").string()},  // ".." kept: "sub" could be a link
  };
  for (const Case& k : cases) {
    settings_set("oxtel_recent", "");
    remember_recent_archive(k.given);
    EXPECT_EQ(settings_get("oxtel_recent"), k.stored) << k.given;
  }
  // Started from another folder, the entry still names the archive.
  fs::current_path(tmp_.path() / "sub");
  EXPECT_EQ(load_recent_archives(), std::vector<std::string>{(here / "sub/../a.qob").string()});
  fs::current_path(started_in);
}

TEST_F(AppState, APathWithABarReadsBackAsTwoPieces) {
  const auto odd = file("x|y.qob").string();
  const auto x = tmp_.path().string() + "/x";
  file("x");
  remember_recent_archive(odd);
  EXPECT_EQ(settings_get("oxtel_recent"), odd);
  EXPECT_EQ(load_recent_archives(), std::vector<std::string>{x});  // "y.qob" is no file here
}

// ---- clean-up of old copies ----

void set_mtime(const fs::path& p, std::chrono::system_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec times[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST_F(AppState, CleanUpRemovesOnlyEntriesOlderThanADay) {
  const auto folder = private_open_copy_root();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, tmp_.path() / "tmp/Oxtel");
  const fs::path victim = tmp_.path() / "victim";
  fs::create_directories(victim / "keep");
  const auto now = std::chrono::system_clock::now();
  const auto day = std::chrono::seconds(86400);
  struct Entry {
    std::string name;
    char type;  // d folder, f file, l link to the victim folder
    std::chrono::system_clock::duration age;
    bool stays;
  } entries[] = {
      {"old-folder", 'd', day + 500ms, false},
      {"day-folder", 'd', day, true},  // exactly a day is not older
      {"old-link", 'l', day + 1s, false},
      {"old-file", 'f', day * 10, true},
      {"future", 'd', -1h, true},
  };
  for (const Entry& e : entries) {
    const fs::path p = *folder / e.name;
    if (e.type == 'd') {
      fs::create_directories(p / "inner");
      spit(p / "inner/x", "x");
    } else if (e.type == 'f') {
      spit(p, "x");
    } else {
      fs::create_directory_symlink(victim, p);
    }
    set_mtime(p, now - e.age);
  }
  remove_stale_copies(*folder, now);
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(fs::symlink_status(*folder / e.name)), e.stays) << e.name;
  EXPECT_TRUE(fs::is_directory(victim / "keep"));  // the link went, not its target
}

TEST_F(AppState, CleanUpNeverWorksInAFolderThatIsNotTheUsersOwn) {
  const fs::path victim = tmp_.path() / "victim";
  fs::create_directories(victim / "old");
  set_mtime(victim / "old", std::chrono::system_clock::now() - 48h);
  // Another user planted "Oxtel" as a link to the victim's folder.
  fs::create_directory_symlink(victim, tmp_.path() / "tmp/Oxtel");
  EXPECT_FALSE(private_open_copy_root());
  clear_old_temporary_copies();
  EXPECT_TRUE(fs::exists(victim / "old"));
  // With a runtime folder the clean-up looks where the copies went instead.
  fs::create_directories(tmp_.path() / "run/Oxtel/old");
  ::chmod((tmp_.path() / "run/Oxtel").c_str(), 0700);
  set_mtime(tmp_.path() / "run/Oxtel/old", std::chrono::system_clock::now() - 48h);
  env_.set("XDG_RUNTIME_DIR", (tmp_.path() / "run").string());
  clear_old_temporary_copies();
  EXPECT_FALSE(fs::exists(tmp_.path() / "run/Oxtel/old"));
  EXPECT_TRUE(fs::exists(victim / "old"));
  env_.set("XDG_RUNTIME_DIR", "run");  // a relative runtime folder is no one's own
  EXPECT_FALSE(private_open_copy_root());
  env_.unset("XDG_RUNTIME_DIR");

  // A folder of that name owned by someone else is refused too; the user's
  // runtime folder serves instead.
  fs::remove(tmp_.path() / "tmp/Oxtel");
  fs::create_directories(tmp_.path() / "tmp/Oxtel/old");
  set_mtime(tmp_.path() / "tmp/Oxtel/old", std::chrono::system_clock::now() - 48h);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((tmp_.path() / "tmp/Oxtel").c_str(), 65534, 65534), 0);
    fs::create_directories(tmp_.path() / "run");
    env_.set("XDG_RUNTIME_DIR", (tmp_.path() / "run").string());
    EXPECT_EQ(private_open_copy_root(), tmp_.path() / "run/Oxtel");
    clear_old_temporary_copies();
    EXPECT_TRUE(fs::exists(tmp_.path() / "tmp/Oxtel/old"));
  }
  // Unreadable or missing temporary folders are silent.
  env_.set("TMPDIR", (tmp_.path() / "missing/deeper").string());
  env_.unset("XDG_RUNTIME_DIR");
  clear_old_temporary_copies();
}

// A relative TMPDIR would put the copies and the shell's hand-over folder in
// whatever folder the program starts in, and the start-up clean-up would
// remove old folders from a user's own "Oxtel" there: it names /tmp instead.
TEST_F(AppState, TemporaryFoldersAreNeverTakenFromARelativeTmpdir) {
  const std::string shell = fmt::format("quobra-shell-{}", ::geteuid());
  struct Case { const char* tmpdir; std::string base; };
  const Case cases[] = {
      {"", "/tmp"}, {".", "/tmp"}, {"tmp", "/tmp"}, {"./tmp/", "/tmp"}, {"/var/tmp", "/var/tmp"},
  };
  for (const Case& c : cases) {
    env_.set("TMPDIR", c.tmpdir);
    EXPECT_EQ(open_copy_root(), c.base + "/Oxtel") << c.tmpdir;
    EXPECT_EQ(shell_spool_root(), fs::path(c.base) / shell) << c.tmpdir;
  }
}

// ---- switches, fonts, title ----

TEST_F(AppState, SwitchesCountByPresenceAndTheDialogOnlyByItsWord) {
  for (const char* name : {"QUOBRA_GUI_LANGMENU", "QUOBRA_GUI_SKINMENU", "QUOBRA_GUI_ELEVATED", "QUOBRA_GUI_CAPTURE",
                           "QUOBRA_GUI_MODAL", "QUOBRA_GUI_PASSWORD", "QUOBRA_GUI_SKIN"})
    env_.unset(name);
  LaunchSwitches none = read_launch_switches();
  EXPECT_FALSE(none.language_menu_open || none.skin_menu_open || none.elevated_note || none.about_dialog ||
               none.password || none.skin_fixed);

  env_.set("QUOBRA_GUI_LANGMENU", "");
  env_.set("QUOBRA_GUI_ELEVATED", "0");
  env_.set("QUOBRA_GUI_PASSWORD", "pässword");
  env_.set("QUOBRA_GUI_MODAL", "about");
  LaunchSwitches on = read_launch_switches();
  EXPECT_TRUE(on.language_menu_open && on.elevated_note && on.about_dialog);
  ASSERT_TRUE(on.password);
  EXPECT_EQ(on.password->view(), "pässword");

  env_.set("QUOBRA_GUI_CAPTURE", "");
  for (const char* word : {"About", "about ", "", "ABOUT"}) {
    env_.set("QUOBRA_GUI_MODAL", word);
    EXPECT_FALSE(read_launch_switches().about_dialog) << word;
  }
  EXPECT_FALSE(read_launch_switches().elevated_note);
  env_.set("QUOBRA_GUI_PASSWORD", "\xff");
  EXPECT_FALSE(read_launch_switches().password);
}

TEST_F(AppState, TitleAndProposedFolder) {
  EXPECT_EQ(window_title(std::nullopt), "Oxtel");
  EXPECT_EQ(window_title(fs::path("/x/photos.2024.run")), "photos.2024.run");
  EXPECT_EQ(window_title(fs::path("/x/\xff.run")), "\xEF\xBF\xBD.run");
  struct Case {
    std::string archive, folder;
  } cases[] = {
      {"/x/photos.2024.run", "/x/photos.2024"},
      {"/x/.hidden", "/x/.hidden-files"},  // the only dot is the first: the whole name
      {"/x/setup", "/x/setup-files"},      // never the archive's own path
      {"/x/a.tar.gz", "/x/a.tar"},
      {"/x/", "/x/archive"},
  };
  for (const Case& c : cases) EXPECT_EQ(proposed_extract_folder(c.archive), c.folder) << c.archive;
}

// ---- the header peek, probe, statement and cover ----

std::vector<std::uint8_t> header_bytes(std::uint8_t flags, std::string_view statement, std::string_view cover) {
  std::vector<std::uint8_t> h;
  for (std::uint8_t b : kArchiveSignature) h.push_back(b);
  for (std::uint8_t b : {std::uint8_t{3}, flags, std::uint8_t{0}, std::uint8_t{0}}) h.push_back(b);
  if (flags & kFlagEncrypted) h.resize(h.size() + kEncryptionSectionSize, 0xEE);
  auto section = [&h](std::string_view bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    for (char ch : bytes) h.push_back(static_cast<std::uint8_t>(ch));
  };
  if (flags & kFlagLegal) section(statement);
  if (flags & kFlagCover) section(cover);
  return h;
}

TEST_F(AppState, HeaderPeekSkipsTheSectionsBeforeTheWantedOne) {
  const std::string jpeg = "\xFF\xD8\xFF rest";
  const auto full = header_bytes(kFlagEncrypted | kFlagLegal | kFlagCover, "Terms", jpeg);
  SpanReader in(full, 5);
  auto peek = peek_archive_header(in, "a.qob", HeaderPeekDepth::Cover);
  ASSERT_TRUE(peek) << peek.error().message;
  EXPECT_TRUE(peek->native);
  EXPECT_EQ(peek->legal_text, "Terms");
  ASSERT_TRUE(peek->cover);
  EXPECT_EQ(std::string(peek->cover->begin(), peek->cover->end()), jpeg);

  struct Bad {
    std::vector<std::uint8_t> bytes;
    std::string message;
  } bad[] = {
      {std::vector<std::uint8_t>(full.begin(), full.begin() + 11), "'a.qob' is not a valid .qob archive (file too short)."},
      {std::vector<std::uint8_t>(full.begin(), full.begin() + 40), "Archive header is truncated."},
      {header_bytes(kFlagLegal, "", ""), "The archive's legal statement is damaged."},
      {header_bytes(kFlagLegal, "\xC3(", ""), "The archive's legal statement is damaged."},
      {header_bytes(kFlagCover, "", ""), "The archive's cover is damaged."},
  };
  for (const Bad& b : bad) {
    SpanReader r(b.bytes);
    auto result = peek_archive_header(r, "a.qob", HeaderPeekDepth::Cover);
    ASSERT_FALSE(result) << b.message;
    EXPECT_EQ(result.error().kind, CommandErrorKind::Damaged);
    EXPECT_EQ(result.error().message, b.message);
  }
  // A statement reader stops before a damaged cover.
  const auto broken_cover = header_bytes(kFlagLegal | kFlagCover, "T", "");
  SpanReader r(broken_cover);
  EXPECT_TRUE(peek_archive_header(r, "a.qob", HeaderPeekDepth::Statement));
}

TEST_F(AppState, ProbeTellsArchivesFromOtherFiles) {
  const auto plain = archive("plain.qob", {});
  const auto locked = archive("locked.qob", {"-psecret123"});
  const auto seven = file("x.7z", std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + std::string(40, '\0'));
  const auto text = file("notes.txt", "just some words here");
  const auto tiny = file("tiny.qob", "\x89QOB");
  auto zip = run_program({"/usr/bin/zip", "-q", (tmp_.path() / "a.zip").string(), text.string()});
  ASSERT_EQ(zip.status, 0);

  auto encrypted_of = [](const fs::path& p) -> std::optional<bool> {
    auto probe = probe_archive_file(p.string());
    if (auto* a = std::get_if<ProbedArchive>(&probe)) return a->encrypted;
    return std::nullopt;
  };
  EXPECT_EQ(encrypted_of(plain), false);
  EXPECT_EQ(encrypted_of(locked), true);
  EXPECT_EQ(encrypted_of(tmp_.path() / "a.zip"), false);

  auto seven_probe = probe_archive_file(seven.string());
  ASSERT_TRUE(std::holds_alternative<ProbeDescribed>(seven_probe));
  EXPECT_NE(std::get<ProbeDescribed>(seven_probe).text.find("7z"), std::string::npos);
  // The statement reader, which the window asks first, rejects it plainly.
  auto seven_terms = read_archive_legal_statement(seven.string());
  ASSERT_FALSE(seven_terms);
  EXPECT_EQ(seven_terms.error().message, "'" + seven.string() + "' is not a .qob archive.");

  auto text_probe = probe_archive_file(text.string());
  ASSERT_TRUE(std::holds_alternative<ProbeUnreadable>(text_probe));
  EXPECT_EQ(std::get<ProbeUnreadable>(text_probe).text, "'" + text.string() + "' is not a .qob archive.");
  auto tiny_probe = probe_archive_file(tiny.string());
  ASSERT_TRUE(std::holds_alternative<ProbeUnreadable>(tiny_probe));
  EXPECT_NE(std::get<ProbeUnreadable>(tiny_probe).text.find("file too short"), std::string::npos);
  auto missing = probe_archive_file((tmp_.path() / "none.qob").string());
  ASSERT_TRUE(std::holds_alternative<ProbeUnreadable>(missing));
  EXPECT_TRUE(std::get<ProbeUnreadable>(missing).text.starts_with("Cannot open '"));
}

TEST_F(AppState, EncryptedArchiveShowsItsStatementAndCoverWithoutAPassword) {
  // A 2 x 2 BMP, 24 bits, bottom-up rows padded to 4 bytes.
  std::string bmp = "BM";
  auto le32 = [&bmp](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto le16 = [&bmp](std::uint16_t v) {
    bmp.push_back(static_cast<char>(v));
    bmp.push_back(static_cast<char>(v >> 8));
  };
  le32(54 + 16); le32(0); le32(54); le32(40); le32(2); le32(2); le16(1); le16(24); le32(0); le32(16);
  le32(2835); le32(2835); le32(0); le32(0);
  for (int row = 0; row < 2; ++row) bmp += std::string("\x10\x80\xF0\x20\x90\xE0\0\0", 8);
  const auto cover = file("cover.bmp", bmp);
  const auto terms = file("terms.txt", "Use it kindly.");
  const auto a = archive("full.qob", {"-psecret123", "-legal", terms.string(), "-cover", cover.string()});

  auto statement = read_archive_legal_statement(a.string());
  ASSERT_TRUE(statement) << statement.error().message;
  EXPECT_EQ(*statement, "Use it kindly.");
  auto bytes = read_cover_bytes(a.string());
  ASSERT_TRUE(bytes);
  ASSERT_GT(bytes->size(), 3u);
  EXPECT_EQ((*bytes)[0], 0xFF);  // stored as JPEG
  EXPECT_EQ((*bytes)[1], 0xD8);

  const auto plain = archive("plain.qob", {});
  auto none = read_archive_legal_statement(plain.string());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_FALSE(read_cover_bytes(plain.string()));
}

// One cache entry per caller: the file is read once while the same path is
// asked for, a failed load is remembered, another path replaces the texture.
TEST_F(AppState, CoverTextureIsReadOncePerPathAndReplacedByAnother) {
  const auto cover = file("cover.png", "");
  {
    // A 1 x 1 PNG would need zlib; the archiver's own BMP import makes the JPEG.
    std::string bmp = "BM";
    auto le32 = [&bmp](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto le16 = [&bmp](std::uint16_t v) {
      bmp.push_back(static_cast<char>(v));
      bmp.push_back(static_cast<char>(v >> 8));
    };
    le32(54 + 4); le32(0); le32(54); le32(40); le32(1); le32(1); le16(1); le16(24); le32(0); le32(4);
    le32(2835); le32(2835); le32(0); le32(0);
    bmp += std::string("\x10\x80\xF0\0", 4);
    spit(cover, bmp);
  }
  const auto terms = file("terms.txt", "Be fair.");
  const auto covered = archive("covered.qob", {"-psecret123", "-legal", terms.string(), "-cover", cover.string()});
  const auto plain = archive("plain.qob", {});
  const auto junk = file("junk.bin", "\xFF\xD8 not a picture");

  // A new path is read on a worker: loading first, the picture once the
  // worker is done, which asks the window for a frame.
  auto settled = [](CoverCache& cache, toolkit::RecordingContext& ctx, const std::string& path) {
    cache.join();
    return cache.load(ctx, path);
  };
  toolkit::RecordingContext ctx;
  CoverCache cache;
  EXPECT_EQ(cache.load(ctx, covered.string()).status, CoverStatus::Loading);
  EXPECT_EQ(ctx.live_textures(), 0u);
  const int wakes = ctx.handle_repaints();
  CoverPicture first = settled(cache, ctx, covered.string());
  EXPECT_EQ(ctx.handle_repaints(), wakes + 1);
  ASSERT_EQ(first.status, CoverStatus::Shown);  // encrypted, with a statement: still shown, no password asked
  EXPECT_EQ(first.texture->name(), "oxtel-cover");
  EXPECT_EQ(first.texture->width(), 1024u);
  EXPECT_EQ(load_cover_texture(cache, ctx, covered.parent_path().string() + "//" + covered.filename().string()),
            first.texture);
  EXPECT_EQ(cache.reads(), 1);
  first = {};

  EXPECT_EQ(cache.load(ctx, plain.string()).status, CoverStatus::Loading);
  EXPECT_EQ(ctx.live_textures(), 0u);  // the previous picture was released
  EXPECT_EQ(settled(cache, ctx, plain.string()).status, CoverStatus::None);
  EXPECT_EQ(cache.load(ctx, plain.string()).status, CoverStatus::None);
  EXPECT_EQ(cache.reads(), 2);  // no cover is remembered too
  EXPECT_EQ(settled(cache, ctx, junk.string()).status, CoverStatus::Loading);  // asked first now
  EXPECT_EQ(settled(cache, ctx, junk.string()).status, CoverStatus::None);
  // Asked for and left before its worker ended: the late picture is not shown.
  (void)cache.load(ctx, covered.string());
  EXPECT_EQ(settled(cache, ctx, plain.string()).status, CoverStatus::Loading);
  EXPECT_EQ(settled(cache, ctx, plain.string()).status, CoverStatus::None);
  EXPECT_EQ(ctx.live_textures(), 0u);
  EXPECT_EQ(cache.reads(), 5);

  // Only JPEG and PNG are decoded.
  EXPECT_FALSE(decode_cover_picture({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, 4096));
  EXPECT_FALSE(decode_cover_picture({0xFF, 0xD8}, 4096));
  EXPECT_FALSE(decode_cover_picture({0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, 4096));
  // A picture larger than the largest texture is scaled down, not refused.
  toolkit::RecordingContext small_textures;
  small_textures.set_max_texture_size(256);
  CoverCache other;
  (void)other.load(small_textures, covered.string());
  auto scaled = settled(other, small_textures, covered.string()).texture;
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width(), 256u);
}

// ---- the self-extractor's state ----

TEST_F(AppState, SelfExtractorStateComesFromItsOwnProgramFile) {
  const fs::path bin = tmp_.path() / "bin";
  fs::create_directories(bin);
  const auto terms = file("terms.txt", "Be nice.");
  fs::create_directories(tmp_.path() / "in");
  spit(tmp_.path() / "in/a.txt", "a");
  auto made = run_program({built("bin/quobra").string(), "a", "-y", "-m1", "-sfx", "-psecret123", "-legal",
                           terms.string(), (bin / "photos.2024.qob").string(), (tmp_.path() / "in").string()});
  ASSERT_EQ(made.status, 0) << made.err;
  const fs::path sfx = bin / "photos.2024.run";

  const SfxState s = build_sfx_state(sfx);
  EXPECT_EQ(s.exe_path, sfx.string());
  EXPECT_EQ(s.display_name, "photos.2024.run");
  EXPECT_EQ(s.destination, (bin / "photos.2024").string());
  EXPECT_EQ(s.terms, "Be nice.");
  EXPECT_FALSE(s.approved);
  EXPECT_TRUE(s.encrypted);
  EXPECT_FALSE(s.message);
  EXPECT_EQ(s.volumes, 1u);
  EXPECT_GT(s.archive_size, 12u);
  EXPECT_LT(s.archive_size, fs::file_size(sfx));  // the archive, not the program part
  EXPECT_TRUE(s.password.empty());

  // A split one started through a link in another folder counts the volumes
  // beside its program file, and shows the name it was started by.
  spit(tmp_.path() / "in/big.bin", std::string(200000, 'b'));
  auto split = run_program({built("bin/quobra").string(), "a", "-y", "-m0", "-v64k", "-sfx",
                            (bin / "set.qob").string(), (tmp_.path() / "in").string()});
  ASSERT_EQ(split.status, 0) << split.err;
  fs::create_directories(tmp_.path() / "links");
  fs::create_symlink("../bin/set.run", tmp_.path() / "links/start");
  const SfxState linked = build_sfx_state(tmp_.path() / "links/start");
  EXPECT_EQ(linked.display_name, "start");
  EXPECT_GE(linked.volumes, 4u);
  EXPECT_GT(linked.archive_size, 200000u);
  EXPECT_FALSE(linked.message);

  // A program file whose archive cannot be read still gets a state, with the
  // reader's text to show.
  const auto broken = file("bin/setup", "no archive at all");
  const SfxState b = build_sfx_state(broken);
  EXPECT_TRUE(b.message);
  EXPECT_EQ(b.destination, (bin / "setup-files").string());
  EXPECT_TRUE(b.approved);
  EXPECT_FALSE(b.encrypted);
}

}  // namespace
}  // namespace quobra
