// The reading commands and delete run as the real quobra program: data through
// pipes into cmp, standard output that cannot be written (a full device, a
// pipe closed early), delete followed by test and extract, and listings and
// prints of ZIP, TAR, TAR.GZ and GZIP files made by the peer programs.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

struct ShellRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  return testing::read_text(path);
}

// A sandbox folder with HOME, XDG_* and SHELL pointed into it; every command
// runs under `timeout` with TZ=UTC and the sandbox as working folder.
class Sandbox {
 public:
  Sandbox() {
    std::string home = dir_ / "home";
    std::system(("mkdir -p '" + home + "/.config' '" + home + "/.cache' '" + home + "/.local/share'").c_str());
    env_ = "HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/.config' XDG_CACHE_HOME='" + home +
           "/.cache' XDG_DATA_HOME='" + home + "/.local/share' XDG_RUNTIME_DIR='" + home +
           "' SHELL=/bin/sh TZ=UTC LC_ALL=C Q='" + std::string(QUOBRA_BINARY_DIR) + "/bin/quobra'";
  }
  const TempDir& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ / name; }

  // Runs a /bin/sh script; $Q is the quobra program.
  ShellRun sh(const std::string& script) const {
    const std::string script_path = dir_ / ".script.sh";
    std::ofstream(script_path) << script;
    const std::string command = "cd '" + dir_.path() + "' && env -u QUOBRA_PASSWORD -u QUOBRA_SEQ " + env_ + " timeout 60 /bin/sh '" + script_path +
                                "' >'" + dir_.path() + "/.out' 2>'" + dir_.path() + "/.err' </dev/null";
    ShellRun run;
    int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(dir_ / ".out");
    run.err = slurp(dir_ / ".err");
    return run;
  }

 private:
  TempDir dir_;
  std::string env_;
};

// A folder with text, a 3 MiB file of random bytes and two folders whose
// names share a prefix, packed with the given method switch.
void make_sample(const Sandbox& box, const std::string& archive, const std::string& method) {
  ShellRun made = box.sh(
      "set -e\nmkdir -p src/docs src/docsx\nprintf 'alpha\\n' > src/docs/a.txt\nprintf 'gamma\\n' > src/docsx/c.txt\n"
      "head -c 3145728 /dev/urandom > src/big.bin\nseq 1 20000 > src/numbers.txt\n"
      "cd src && $Q a " + method + " -y ../" + archive + " docs docsx big.bin numbers.txt >/dev/null\n");
  ASSERT_EQ(made.status, 0) << made.err;
}

TEST(ListingCli, PrintIntoCmpFullDeviceAndClosedPipe) {
  Sandbox box;
  make_sample(box, "x.qob", "-m3");
  ShellRun piped = box.sh("$Q p x.qob big.bin | cmp - src/big.bin && $Q p x.qob numbers.txt | cmp - src/numbers.txt\n");
  EXPECT_EQ(piped.status, 0) << piped.out << piped.err;

  ShellRun full = box.sh("$Q p x.qob big.bin > /dev/full\n");
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "ERROR: Write error: No space left on device\n");

  // The reader goes away after one byte; the write fails instead of killing
  // the process with SIGPIPE.
  ShellRun closed = box.sh("( $Q p x.qob big.bin; echo $? > rc ) | head -c 1 > /dev/null\ncat rc\n");
  EXPECT_EQ(closed.out, "2\n");
  EXPECT_EQ(closed.err, "ERROR: Write error: Broken pipe\n");

  // A listing or a test whose report cannot be written has not done its job.
  for (const char* command : {"l", "t"}) {
    ShellRun report = box.sh(std::string("( $Q ") + command + " x.qob; echo $? > rc ) > /dev/full\ncat rc\n");
    EXPECT_EQ(report.out, "2\n") << command;
    EXPECT_EQ(report.err, "ERROR: Write error: No space left on device\n") << command;
  }
}

// The writing commands and the help text fail the same way when what they
// print is lost, with their work done all the same.
TEST(ListingCli, WritingCommandsIntoAFullDevice) {
  Sandbox box;
  make_sample(box, "x.qob", "-m3");
  // Reports longer than stdio holds fail part way, with the same cause.
  ShellRun many = box.sh("mkdir many && for i in $(seq 1 300); do echo $i > many/a-longer-file-name-$i; done\n"
                         "$Q a -q -m1 many.qob many\n");
  ASSERT_EQ(many.status, 0) << many.err;
  struct Case {
    const char* command;
    const char* work_kept;  // a script that succeeds when the command's work is there
  };
  const Case cases[] = {
      {"x -y x.qob out/", "cmp out/big.bin src/big.bin && cmp out/docs/a.txt src/docs/a.txt"},
      {"x -y many.qob out/", "diff -r many out/many"},
      {"a -m1 -y n.qob src", "$Q t -q n.qob"},
      {"a -m1 -y m.qob many", "$Q t -q m.qob"},
      {"d x.qob docs", "$Q lb x.qob | grep -c docs/ | grep -qx 0 && $Q t -q x.qob"},
      {"mt src/big.bin", "true"},
      {"-help", "true"},
  };
  for (const Case& c : cases) {
    ShellRun run = box.sh(std::string("( $Q ") + c.command + "; echo $? > rc ) > /dev/full\ncat rc\n" + c.work_kept +
                          " >/dev/null\n");
    EXPECT_EQ(run.out, "2\n") << c.command;
    EXPECT_EQ(run.err, "ERROR: Write error: No space left on device\n") << c.command;
    EXPECT_EQ(run.status, 0) << c.command << ": the work was not kept";
  }
}

TEST(ListingCli, DeleteThenTestAndExtract) {
  for (const std::string method : {"-m0", "-m3", "-m5"}) {
    Sandbox box;
    make_sample(box, "d.qob", method);
    ShellRun deleted = box.sh("$Q d d.qob docs big.bin\n");
    ASSERT_EQ(deleted.status, 0) << method << deleted.err;
    // Maximum mode plans its own entry order; the set of lines is what counts.
    std::string lines = deleted.out.substr(0, deleted.out.find("\nDone."));
    for (const char* line : {"Deleting  docs/\n", "Deleting  docs/a.txt\n", "Deleting  big.bin\n"})
      EXPECT_NE(lines.find(line), std::string::npos) << method << ": " << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
    EXPECT_NE(deleted.out.find("\nDone. 3 entries deleted, 3 kept, archive is now "), std::string::npos);
    ShellRun tested = box.sh("$Q t d.qob\n");
    EXPECT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(tested.out, "Testing   docsx/c.txt   OK\nTesting   numbers.txt   OK\n\nAll OK (3 entries)\n");
    ShellRun extracted = box.sh("$Q x -y d.qob out/ >/dev/null && diff -r src/docsx out/docsx && cmp src/numbers.txt "
                           "out/numbers.txt && test ! -e out/docs && test ! -e out/big.bin && ls\n");
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(extracted.out, "d.qob\nhome\nout\nsrc\n");  // no temporary part left beside the archive

    ShellRun no_match = box.sh("$Q d d.qob nothing; echo $?\n");
    EXPECT_EQ(no_match.out, "10\n");
    EXPECT_EQ(no_match.err, "ERROR: No entries in the archive match the given names; nothing was deleted.\n");
  }
}

TEST(ListingCli, InterruptedDeleteLeavesTheOriginalOrTheFinishedRewrite) {
  Sandbox box;
  ShellRun made = box.sh(
      "set -e\nmkdir src\nhead -c 33554432 /dev/urandom > src/big\necho small > src/small\n"
      "cd src && $Q a -m0 -q -y ../i.qob big small\ncd .. && cp i.qob orig.qob\n");
  ASSERT_EQ(made.status, 0) << made.err;
  // Whenever the signal lands, the archive is either untouched or the whole
  // new one, and no temporary part stays behind.
  for (const char* delay : {"0.01", "0.05", "1"}) {
    ShellRun run = box.sh(std::string("cp orig.qob i.qob\n$Q d -q i.qob small & pid=$!\nsleep ") + delay +
                          "\nkill -INT $pid 2>/dev/null\nwait $pid; echo $?\n"
                          "if cmp -s i.qob orig.qob; then echo original; else $Q lb i.qob; fi\nls\n");
    const bool interrupted = run.out.find("\noriginal\n") != std::string::npos;
    if (interrupted) {
      EXPECT_EQ(run.out, "130\noriginal\nhome\ni.qob\norig.qob\nsrc\n") << delay;
      EXPECT_EQ(run.err, "ERROR: Cancelled.\n") << delay;
    } else {
      // Finished before the signal, or caught after the replacement: the
      // guard then lets the signal end the process (130).
      EXPECT_TRUE(run.out == "0\nbig\nhome\ni.qob\norig.qob\nsrc\n" ||
                  run.out == "130\nbig\nhome\ni.qob\norig.qob\nsrc\n")
          << delay << run.out << run.err;
    }
  }
}

// An archive reached through a symbolic link is changed where the link
// leads; the link stays, pointing at the new archive.
TEST(ListingCli, DeleteAndOverwriteThroughASymbolicLink) {
  Sandbox box;
  make_sample(box, "real.qob", "-m3");
  ShellRun made = box.sh("set -e\nmkdir far near\nmv real.qob far/\nln -s ../far/real.qob near/link.qob\n"
                         "ln -s near/link.qob top.qob\n");
  ASSERT_EQ(made.status, 0) << made.err;
  ShellRun deleted = box.sh("$Q d -q top.qob docs && readlink top.qob near/link.qob && $Q lb far/real.qob && ls far\n");
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "near/link.qob\n../far/real.qob\ndocsx/\ndocsx/c.txt\nbig.bin\nnumbers.txt\nreal.qob\n");
  ShellRun overwritten =
      box.sh("cd src && $Q a -q -m1 -o+ ../near/link.qob docs && cd .. && readlink near/link.qob && $Q lb far/real.qob && "
             "ls far near\n");
  EXPECT_EQ(overwritten.status, 0) << overwritten.err;
  EXPECT_EQ(overwritten.out, "../far/real.qob\ndocs/\ndocs/a.txt\nfar:\nreal.qob\n\nnear:\nlink.qob\n");
  // A split archive behind a link is read and rewritten with its own volumes.
  ShellRun split = box.sh("set -e\ncd src && $Q a -q -m1 -v100k -y ../far/s.qob big.bin numbers.txt\ncd ..\n"
                          "ln -s ../far/s.qob near/s.qob\n$Q d -q near/s.qob numbers.txt\nreadlink near/s.qob\n"
                          "$Q t -q far/s.qob\n$Q lb far/s.qob\nls far | grep -v '^s\\.q[0-9][0-9]$'\n");
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(split.out, "../far/s.qob\nbig.bin\nreal.qob\ns.qob\n");
  // Without overwriting the archive behind the link is refused like any other.
  ShellRun refused = box.sh("$Q a -q -m1 top.qob src/docs; echo $?\n");
  EXPECT_EQ(refused.out, "2\n");
  EXPECT_NE(refused.err.find("Archive 'top.qob' already exists."), std::string::npos) << refused.err;
}

// What a killed add or delete left beside the archive on a file system
// without nameless files is named by the next delete, which keeps it and
// ends with status 1, as an add does.
TEST(ListingCli, DeleteNamesWhatAKilledRunLeft) {
  Sandbox box;
  make_sample(box, "k.qob", "-m1");
  ShellRun run = box.sh("echo part > k.qob.quobra-999999999.tmp\n$Q d -q k.qob docs; echo $?\nls k.*\n");
  EXPECT_EQ(run.out, "1\nk.qob\nk.qob.quobra-999999999.tmp\n");
  EXPECT_EQ(run.err,
            "WARNING: 'k.qob.quobra-999999999.tmp' was left by an earlier change of this archive that was stopped; it "
            "is not part of any archive and can be removed.\n");
}

TEST(ListingCli, DeleteKeepsTheVolumeLayout) {
  Sandbox box;
  ShellRun made = box.sh(
      "set -e\nmkdir src\nhead -c 400000 /dev/urandom > src/r1\nhead -c 300000 /dev/urandom > src/r2\n"
      "echo hi > src/h\ncd src && $Q a -m3 -v100k -y ../s.qob r1 r2 h >/dev/null\ncd .. && ls s.*\n");
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(made.out, "s.q01\ns.q02\ns.q03\ns.q04\ns.q05\ns.q06\ns.qob\n");
  ShellRun deleted = box.sh("$Q d -q s.qob r1 && ls s.* && stat -c %s s.qob && $Q t -q s.qob && $Q x -q -y s.qob out/ "
                            "&& cmp out/r2 src/r2 && cmp out/h src/h && test ! -e out/r1\n");
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  // Volumes of the first volume's size; the stale tail of the old set is gone.
  EXPECT_EQ(deleted.out, "s.q01\ns.q02\ns.qob\n102400\n");
}

TEST(ListingCli, DeleteOnASelfExtractingArchive) {
  Sandbox box;
  // A copy of quobra with a stand-in extractor beside it builds the file.
  ShellRun made = box.sh(
      "set -e\nmkdir bin src\ncp \"$Q\" bin/quobra\nhead -c 20000 /dev/urandom > bin/oxtel\nchmod +x bin/oxtel\n"
      "echo one > src/a\nseq 1 3000 > src/b\ncd src && ../bin/quobra a -m3 -q -sfx -y ../x.qob a b\ncd .. && ls x.*\n");
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(made.out, "x.run\n");
  ShellRun deleted = box.sh("$Q d -q x.run a && head -c 20000 x.run | cmp - bin/oxtel && $Q t x.run && "
                            "$Q x -q -y x.run out/ && ls out && cmp out/b src/b && ls x.*\n");
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "Testing   b   OK\n\nAll OK (1 entries)\nb\nx.run\n");
}

TEST(ListingCli, DeleteOnAnEncryptedArchive) {
  Sandbox box;
  ShellRun made = box.sh(
      "set -e\nmkdir src\necho one > src/a\necho two > src/b\ncd src && $Q a -m5 -q -psecret123 -y ../e.qob a b\n");
  ASSERT_EQ(made.status, 0) << made.err;
  ShellRun wrong = box.sh("cp e.qob before.qob\n$Q d -q -pwrongpass e.qob a; echo $?\ncmp e.qob before.qob && ls\n");
  EXPECT_EQ(wrong.out, "11\nbefore.qob\ne.qob\nhome\nsrc\n");
  EXPECT_EQ(wrong.err, "ERROR: Wrong password, or the archive is damaged / has been tampered with.\n");
  ShellRun deleted = box.sh("$Q d -q -psecret123 e.qob a && $Q t -psecret123 e.qob && $Q x -q -psecret123 -y e.qob out/ "
                            "&& ls out && ! cmp -s e.qob before.qob\n");
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(deleted.out,
            "Deriving decryption key (Argon2id)...\nTesting   b   OK\n\nAll OK (1 entries) - authentication verified\nb\n");
}

TEST(ListingCli, FilteredEntriesPrintDecodedAndSurviveDelete) {
  Sandbox box;
  ShellRun made = box.sh(
      "set -e\nsox -n -r 44100 -c 2 -b 16 tone.wav synth 1 sine 440\necho note > note.txt\n"
      "$Q a -m5 -q -y m.qob tone.wav note.txt\n");
  ASSERT_EQ(made.status, 0) << made.err;
  ShellRun printed = box.sh("$Q p m.qob tone.wav | cmp - tone.wav\n");
  EXPECT_EQ(printed.status, 0) << printed.err;
  ShellRun full = box.sh("$Q p m.qob tone.wav > /dev/full\n");
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "ERROR: Reading media data: No space left on device\n");
  ShellRun closed = box.sh("( $Q p m.qob tone.wav; echo $? > rc ) | head -c 1 > /dev/null\ncat rc\n");
  EXPECT_EQ(closed.out, "2\n");
  EXPECT_EQ(closed.err, "ERROR: Reading media data: Broken pipe\n");
  ShellRun deleted = box.sh("$Q d -q m.qob note.txt && $Q t -q m.qob && $Q p m.qob | cmp - tone.wav && $Q lb m.qob\n");
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "tone.wav\n");
}

TEST(ListingCli, ForeignArchivesFromThePeerPrograms) {
  Sandbox box;
  ShellRun made = box.sh(
      "set -e\nmkdir -p t/sub\nprintf 'hello\\n' > t/sub/h.txt\nseq 1 5000 > t/n.txt\n"
      "touch -d '1960-05-06 07:08:00 UTC' t/n.txt\ntouch -d '2001-02-03 04:05:00 UTC' t/sub/h.txt t/sub\n"
      "chmod 0640 t/n.txt\n"
      "tar --format=pax -cf a.tar t/sub t/n.txt\ngzip -9 -c a.tar > a.tgz\ncat t/n.txt | gzip -9 > n.txt.gz\n"
      "zip -q -X z.zip t/sub/h.txt t/n.txt\n");
  ASSERT_EQ(made.status, 0) << made.err;

  const std::string rule(70, '-');
  ShellRun tar_list = box.sh("$Q l a.tar\n");
  EXPECT_EQ(tar_list.status, 0) << tar_list.err;
  ShellRun modes = box.sh("stat -c %A t/sub t/sub/h.txt\n");
  const std::string dir_mode = modes.out.substr(0, 10), file_mode = modes.out.substr(11, 10);
  EXPECT_EQ(tar_list.out, "Archive: a.tar   [TAR]\n\nAttr                 Size  Date (UTC)        Name\n" + rule +
                              "\n" + dir_mode + "              0  2001-02-03 04:05  t/sub/\n" + file_mode +
                              "              6  2001-02-03 04:05  t/sub/h.txt\n"
                              "-rw-r-----          23893  1960-05-06 07:08  t/n.txt\n" +
                              rule + "\n2 files, 1 folders, 23899 bytes (23.3 KiB)\n");
  ShellRun tgz_list = box.sh("$Q lb a.tgz\n");
  EXPECT_EQ(tgz_list.out, "t/sub/\nt/sub/h.txt\nt/n.txt\n");

  ShellRun zip_list = box.sh("$Q v z.zip\n");
  EXPECT_EQ(zip_list.status, 0) << zip_list.err;
  EXPECT_NE(zip_list.out.find("Archive: z.zip   [ZIP]\n\nAttr                 Size  Date (UTC)       CRC32     "
                              "Method    Name\n"),
            std::string::npos);
  // Python's zipfile reads the same directory independently.
  ShellRun oracle = box.sh(
      "/usr/bin/python3 -c \"import zipfile\nfor i in zipfile.ZipFile('z.zip').infolist():\n"
      "  print('%14d  %04d-%02d-%02d %02d:%02d %08X  %-8s  %s' % ((i.file_size,) + i.date_time[:5] + (i.CRC, "
      "{0: 'Stored', 8: 'Deflate'}[i.compress_type], i.filename)))\"\n");
  ASSERT_EQ(oracle.status, 0) << oracle.err;
  std::string ours;
  for (std::size_t at = 0; (at = zip_list.out.find('\n', at)) != std::string::npos; ++at) {
    std::size_t next = zip_list.out.find('\n', at + 1);
    if (next == std::string::npos) break;
    std::string line = zip_list.out.substr(at + 1, next - at - 1);
    if (line.size() > 11 && (line[0] == '-' || line[0] == 'd') && line[1] != '-') ours += line.substr(11) + "\n";
  }
  EXPECT_EQ(ours, oracle.out);
  EXPECT_NE(zip_list.out.find("\n2 files, 0 folders, 23899 bytes (23.3 KiB)\n"), std::string::npos);

  ShellRun gz_list = box.sh("$Q l n.txt.gz\n");
  EXPECT_NE(gz_list.out.find("Archive: n.txt.gz   [GZIP]\n"), std::string::npos);
  EXPECT_NE(gz_list.out.find("-rw-r--r--          23893  1970-01-01 00:00  n.txt\n"), std::string::npos) << gz_list.out;

  ShellRun printed = box.sh(
      "set -e\ncat t/sub/h.txt t/n.txt > both\n$Q p a.tar t/n.txt | cmp - t/n.txt\n$Q p a.tgz '*.txt' | cmp - both\n"
      "$Q p a.tgz h.txt | cmp - t/sub/h.txt\n$Q p z.zip n.txt | cmp - t/n.txt\n$Q p z.zip | cmp - both\n"
      "$Q p n.txt.gz | cmp - t/n.txt\n");
  EXPECT_EQ(printed.status, 0) << printed.err;

  struct NoMatchCase {
    const char* archive;
    int status;
  };
  for (const NoMatchCase& c : {NoMatchCase{"a.tar", 10}, NoMatchCase{"z.zip", 10}, NoMatchCase{"n.txt.gz", 10}}) {
    ShellRun none = box.sh(std::string("$Q p ") + c.archive + " nothing; echo $?\n");
    EXPECT_EQ(none.out, std::to_string(c.status) + "\n") << c.archive;
    EXPECT_EQ(none.err, "ERROR: No files in the archive match the given names.\n") << c.archive;
  }
  ShellRun excluded = box.sh("$Q p n.txt.gz -x'n.*'; echo $?\n");
  EXPECT_EQ(excluded.out, "0\n");

  ShellRun refused = box.sh("$Q d z.zip t/n.txt; echo $?\n");
  EXPECT_EQ(refused.out, "2\n");
  EXPECT_EQ(refused.err,
            "ERROR: Deleting entries needs a .qob archive: this is a ZIP file, which Oxtel reads but does not "
            "change.\nTo delete one of its files, extract the archive, change what you want, and pack it again with "
            "'quobra a'.\n");
}

TEST(ListingCli, TestCommandOnForeignArchives) {
  Sandbox box;
  ShellRun made = box.sh(
      "set -e\nmkdir -p t/sub\nprintf 'hello hello hello\\n' > t/sub/h.txt\nhead -c 300000 /dev/urandom > t/r.bin\n"
      "tar -cf a.tar t\ngzip -c a.tar > a.tgz\ncat t/r.bin | gzip > r.bin.gz\nzip -q -0 -r z.zip t\n"
      "cp z.zip flipped.zip\n"
      // One byte of h.txt's stored data changes; its directory CRC stays.
      "off=$(grep -abo 'hello hello' flipped.zip | head -1 | cut -d: -f1)\n"
      "printf 'J' | dd of=flipped.zip bs=1 seek=$off conv=notrunc 2>/dev/null\n"
      "head -c 200000 a.tar > cut.tar\n");
  ASSERT_EQ(made.status, 0) << made.err;
  struct Case {
    const char* args;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"t a.tar", 0, "\nDone. 2 file(s) read and checked.\n", ""},
      {"t a.tgz", 0, "\nDone. 2 file(s) read and checked.\n", ""},
      {"t r.bin.gz", 0, "\nDone. 1 file(s) read and checked.\n", ""},
      {"t z.zip", 0, "", ""},
      {"t flipped.zip", 1, "", "WARNING: t/sub/h.txt: CRC mismatch, the file is damaged\n"},
      {"t -q flipped.zip", 1, "", ""},
      {"t cut.tar", 3, "", "ERROR: Unexpected end of the TAR archive (truncated?).\n"},
  };
  for (const Case& c : cases) {
    ShellRun run = box.sh(std::string("$Q ") + c.args + "\n");
    EXPECT_EQ(run.status, c.status) << c.args << run.err;
    EXPECT_EQ(run.err, c.err) << c.args;
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out) << c.args;
    }
  }
  ShellRun zip = box.sh("$Q t flipped.zip 2>/dev/null\n");
  EXPECT_NE(zip.out.find("Testing     t/r.bin   OK\n"), std::string::npos) << zip.out;
  EXPECT_EQ(zip.out.find("Testing     t/sub/h.txt"), std::string::npos) << zip.out;
  EXPECT_NE(zip.out.find("\n\nDone. 2 file(s) read and checked.\n"), std::string::npos) << zip.out;
}

}  // namespace
}  // namespace quobra
