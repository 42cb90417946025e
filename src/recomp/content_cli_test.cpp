// The content filters through the real program: files made at test time by
// sox, ImageMagick, gzip, pigz, Info-ZIP zip, python's zipfile and qpdf go
// through `quobra a`, `t`, `x` and `p` and must come back byte for byte.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/test_environment.h"

namespace {

namespace fs = std::filesystem;
using quobra::testing_support::TempFolder;

const std::string kQuobra = std::string(QUOBRA_BINARY_DIR) + "/bin/quobra";

// The result of one shell command; status stays -1 when the command did not exit normally.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads in binary mode so that bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives each test its own temporary folder, with the files to archive in `in` and a private home
// beside it. Tests fill `in` through make(), then call quobra() or round_trip(); both end in sh(),
// which runs with the temporary folder as its working directory, so relative paths in commands
// start there.
class ContentCli : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_.path() / "home");
    fs::create_directories(in());
  }

  fs::path in() const { return tmp_.path() / "in"; }
  fs::path at(const std::string& name) const { return tmp_.path() / name; }

  // Runs a shell command in the temporary folder, with a bounded time.
  Outcome sh(const std::string& command) const {
    // Every command reuses these two files, so they are read into the Outcome before the next
    // command overwrites them.
    const fs::path out = tmp_.path() / ".out", err = tmp_.path() / ".err";
    const std::string home = (tmp_.path() / "home").string();
    // The command is wrapped in single quotes, so it must not contain one itself. HOME and the XDG
    // folders point into the temporary home, which keeps the user's own settings out of the
    // results, and stdin is /dev/null so that a prompt cannot wait for input. A command that runs
    // past 120 seconds is ended by timeout, which exits with 124 and so counts as a failure.
    const std::string full = "cd '" + tmp_.path().string() + "' && env HOME='" + home + "' XDG_CONFIG_HOME='" + home +
                             "/.config' XDG_DATA_HOME='" + home + "/.local/share' XDG_CACHE_HOME='" + home +
                             "/.cache' XDG_RUNTIME_DIR='" + home + "' SHELL=/bin/sh timeout 120 sh -c '" + command +
                             "' >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    Outcome r;
    const int raw = std::system(full.c_str());
    // system() returns a wait status, not the exit code: on Linux an exit code of 1 arrives as
    // 256, and WEXITSTATUS turns it back into 1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  // The assertion is fatal for this method only: the calling test records the failure but carries
  // on with its next line.
  void make(const std::string& command) const {
    const Outcome r = sh(command);
    ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
  }

  Outcome quobra(const std::string& args) const { return sh(kQuobra + " " + args); }

  // Adds the input folder, tests, extracts and compares every file; prints
  // each file when the print command is there. Returns the add's output.
  std::string round_trip(const std::string& options) const {
    // Tests call this several times with different options, so the archive and the extracted files
    // of the previous call have to go first.
    fs::remove(at("t.qob"));
    fs::remove_all(at("out"));
    const Outcome added = quobra("a " + options + " t.qob in");
    EXPECT_EQ(added.status, 0) << added.out << added.err;
    const Outcome tested = quobra("t t.qob");
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    EXPECT_NE(tested.out.find("All OK"), std::string::npos) << tested.out;
    const Outcome extracted = quobra("x -y t.qob -d out");
    EXPECT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    // Probes the print command with a pattern meant to match nothing; only the words "not
    // available" on stderr turn the print checks off.
    const bool print_works = quobra("p t.qob nothing-matches").err.find("not available") == std::string::npos;
    for (const auto& file : fs::directory_iterator(in())) {
      const std::string name = file.path().filename().string();
      const std::string original = slurp(file.path());
      EXPECT_EQ(slurp(at("out") / "in" / name), original) << name << " with " << options;
      if (print_works) {
        const Outcome printed = quobra("p t.qob in/" + name);
        EXPECT_EQ(printed.status, 0) << name << printed.err;
        EXPECT_EQ(printed.out, original) << "printed " << name;
      }
    }
    return added.out;
  }

  TempFolder tmp_;
};

bool line_has(const std::string& out, const std::string& name, const std::string& suffix) {
  return out.find("Adding    in/" + name + suffix + "\n") != std::string::npos;
}

TEST_F(ContentCli, AudioAndBitmapsRoundTripThroughEveryMethod) {
  ASSERT_TRUE(have("sox")) << "sox is not installed";
  ASSERT_TRUE(fs::exists("/usr/bin/convert")) << "ImageMagick is not installed";
  // Together the sound files cover sample sizes of 8, 16, 24 and 32 bits and 1, 2, 3, 6 and 8
  // channels, in both WAV and AIFF.
  make("sox -V1 -r 44100 -c 2 -n -b 16 in/music.wav synth 1.3 pluck C3 pluck G3 tremolo 5 40 vol 0.8");
  make("sox -V1 -r 22050 -c 1 -n -b 8 in/mono8.wav synth 0.77 sine 440 vol 0.5");
  make("sox -V1 -r 48000 -c 6 -n -b 24 in/six24.wav synth 0.31 sine 300 sine 500 sine 700 sine 900 sine 1100 "
       "sine 1300");
  make("sox -V1 -r 8000 -c 3 -n -b 32 in/noise32.wav synth 0.4 whitenoise vol 0.3");
  make("sox -V1 -r 16000 -c 8 -n -b 16 in/eight.wav synth 0.37 sine 200 sine 300 sine 400 sine 500 sine 600 "
       "sine 700 sine 800 pinknoise vol 0.3");
  make("sox -V1 -r 44100 -c 1 -n -b 16 in/silence.aiff trim 0 0.5");
  make("sox -V1 -r 44100 -c 2 -n -b 24 in/tone.aif synth 0.5 square 220 vol 0.4");
  // The odd width matters: 301 pixels of 3 bytes make 903 bytes, and BMP rows are padded to a
  // multiple of 4, so each row ends with one padding byte that must also come back.
  make("/usr/bin/convert -size 301x200 -seed 3 plasma:fractal -type TrueColor BMP3:in/odd.bmp");
  make("/usr/bin/convert -size 97x101 -seed 6 plasma:fractal -alpha set -channel A -fx i/w +channel "
       "-define bmp3:alpha=true BMP3:in/alpha.bmp");
  // Top-down rows: the same file with a negative height.
  make("/usr/bin/convert -size 120x90 -seed 5 plasma:fractal -type TrueColor BMP3:in/topdown.bmp");
  {
    // Opening for both reading and writing keeps the existing content; writing alone would
    // truncate the file. The block closes the stream, and so flushes it, before quobra reads the
    // file.
    std::fstream f(in() / "topdown.bmp", std::ios::in | std::ios::out | std::ios::binary);
    const std::int32_t h = -90;
    // The height sits at offset 22: 14 bytes of file header, then 8 bytes into the info header.
    // The four bytes are written in the host's order, which must be little-endian to suit BMP.
    f.seekp(22);
    f.write(reinterpret_cast<const char*>(&h), 4);
  }
  {
    std::ofstream small(in() / "small.wav", std::ios::binary);
    // Starts like a WAV file but has " rea" at offset 8 where "WAVE" belongs, so it has to be
    // added as a plain entry despite its extension.
    small << "RIFF not really a sound";
  }

  const std::string trial = round_trip("");
  EXPECT_TRUE(line_has(trial, "music.wav", "   [WAV NAC]")) << trial;
  EXPECT_TRUE(line_has(trial, "odd.bmp", "   [BMP MED]")) << trial;
  EXPECT_TRUE(line_has(trial, "topdown.bmp", "   [BMP MED]")) << trial;
  EXPECT_TRUE(line_has(trial, "small.wav", "")) << trial;
  EXPECT_NE(trial.find("media file(s) were compressed with media filters"), std::string::npos) << trial;

  // Zstandard and the media filter forced on every media file.
  const std::string always = round_trip("-m3 -mc+");
  for (const char* name : {"music.wav", "mono8.wav", "six24.wav", "noise32.wav", "eight.wav", "silence.aiff"})
    EXPECT_NE(always.find(std::string("Adding    in/") + name + "   ["), std::string::npos) << name << always;
  EXPECT_TRUE(line_has(always, "noise32.wav", "   [WAV NAC]")) << always;
  EXPECT_TRUE(line_has(always, "silence.aiff", "   [AIFF NAC]")) << always;

  // Filters off: plain entries only.
  const std::string off = round_trip("-m2 -mc-");
  EXPECT_EQ(off.find("   ["), std::string::npos) << off;
  const std::string stored = round_trip("-m0");
  EXPECT_EQ(stored.find("   ["), std::string::npos) << stored;
}

TEST_F(ContentCli, MediaTestPrintsEveryMethodsSize) {
  make("sox -V1 -r 44100 -c 2 -n -b 16 f.wav synth 0.6 pluck C3 vol 0.8");
  make("/usr/bin/convert -size 64x64 -seed 2 plasma:fractal -type TrueColor BMP3:g.bmp");
  make("head -c 20000 /dev/zero > z.bin");
  // The output has a heading, a rule and then one line per readable file in argument order, which
  // is how the getline calls below assign them; the missing file appears on stderr only.
  const Outcome r = quobra("mt f.wav g.bmp z.bin missing.wav");
  EXPECT_EQ(r.status, 1) << r.out << r.err;  // the missing file is a warning
  std::istringstream lines(r.out);
  std::string header, rule, wav, bmp, other;
  std::getline(lines, header);
  std::getline(lines, rule);
  std::getline(lines, wav);
  std::getline(lines, bmp);
  std::getline(lines, other);
  // The text must not be longer than the width: the subtraction is unsigned and would wrap to a
  // huge count. For example, "File" at width 28 gets 24 spaces.
  auto left = [](std::string text, std::size_t width) { return text + std::string(width - text.size(), ' '); };
  auto right = [](std::string text, std::size_t width) { return std::string(width - text.size(), ' ') + text; };
  EXPECT_EQ(header, left("File", 28) + " " + left("Type", 5) + " " + right("Samples", 11) + " " + right("zstd-3", 11) +
                        "  " + left("Filters (size)", 28) + " Best");
  EXPECT_EQ(rule, std::string(110, '-'));
  // The sizes depend on the installed tools, so only the name and type columns are compared
  // exactly here; the z.bin line has a known size of 20000 and is compared whole.
  EXPECT_TRUE(wav.starts_with(left("f.wav", 28) + " " + left("WAV", 5) + " ")) << wav;
  for (const char* method : {"NAC", "Shuffle", "Shuf+Delta"}) EXPECT_NE(wav.find(method), std::string::npos) << wav;
  EXPECT_TRUE(bmp.starts_with(left("g.bmp", 28) + " " + left("BMP", 5) + " ")) << bmp;
  EXPECT_NE(bmp.find("MED"), std::string::npos) << bmp;
  EXPECT_EQ(other, left("z.bin", 28) + " " + left("-", 5) + " " + right("20000", 11) +
                       "  not a supported uncompressed media file (WAV/AIFF/MOD/BMP)");
  EXPECT_NE(r.err.find("WARNING: cannot open 'missing.wav': "), std::string::npos) << r.err;
}

TEST_F(ContentCli, DeflateContainersComeBackByteForByte) {
  // `text` lies outside `in`, so it feeds the containers without being archived itself. The
  // licence files must exist on the system, or this command fails.
  make("for f in /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0; do cat $f; done > text");
  make("head -c 150000 /usr/share/common-licenses/GPL-3 > in/plain.txt");
  // Each zip holds two members, `text` and `in/plain.txt`, which is where the 2 streams expected
  // for z6.zip come from.
  for (int level : {1, 6, 9}) {
    make("gzip -" + std::to_string(level) + " -c text > in/g" + std::to_string(level) + ".gz");
    make("zip -q -" + std::to_string(level) + " in/z" + std::to_string(level) + ".zip text in/plain.txt");
  }
  make("pigz -6 -c text > in/pigz.gz && pigz -11 -c in/plain.txt > in/zopfli.gz");
  // Two gzip members joined end to end are still one valid gzip file, and both must be found: the
  // expected tag counts 2 streams.
  make("gzip -9 -c text > in/multi.gz && gzip -1 -c in/plain.txt >> in/multi.gz");
  // Level 0 stores the noise without Deflate, so stored.zip has nothing to recompress and is
  // expected without a tag.
  make("head -c 5000 /dev/urandom > noise.bin && zip -q -0 in/stored.zip noise.bin && "
       "zip -q -9 in/mixed.zip noise.bin text");
  {
    // The script goes through a file because its single quotes would end the quoting that sh()
    // puts around a command. The block closes the file before Python reads it.
    std::ofstream script(at("office.py"));
    script << "import zipfile\n"
              "text = open('text').read()\n"
              "for level in (1, 9):\n"
              "    with zipfile.ZipFile(f'in/py{level}.docx', 'w', zipfile.ZIP_DEFLATED, compresslevel=level) as z:\n"
              "        z.writestr('word/document.xml', text * 2)\n"
              "        z.writestr('[Content_Types].xml', text[:20000])\n"
              "        z.writestr('mimetype', 'application/x-test')\n";
  }
  make("/usr/bin/python3 office.py");
  if (have("qpdf")) {
    // A page whose content stream qpdf compresses with Flate.
    std::ofstream script(at("pdf.py"));
    // The cross-reference table needs byte offsets, while the script counts characters. The two
    // agree because the file is written as ASCII with each unencodable character replaced by a
    // single '?'.
    script << "text = open('text').read()[:40000]\n"
              "lines = ''.join(f'BT /F1 9 Tf 20 {800 - 10 * (i % 80)} Td ({w}) Tj ET\\n' for i, w in enumerate(text.split()))\n"
              "objs = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',\n"
              "        '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 850] /Contents 4 0 R >>',\n"
              "        f'<< /Length {len(lines)} >>\\nstream\\n{lines}\\nendstream']\n"
              "out = '%PDF-1.4\\n'\n"
              "offsets = []\n"
              "for i, body in enumerate(objs):\n"
              "    offsets.append(len(out))\n"
              "    out += f'{i + 1} 0 obj\\n{body}\\nendobj\\n'\n"
              "xref = len(out)\n"
              "out += f'xref\\n0 {len(objs) + 1}\\n0000000000 65535 f \\n'\n"
              "out += ''.join(f'{o:010d} 00000 n \\n' for o in offsets)\n"
              "out += f'trailer\\n<< /Size {len(objs) + 1} /Root 1 0 R >>\\nstartxref\\n{xref}\\n%%EOF\\n'\n"
              "open('plain.pdf', 'w', encoding='ascii', errors='replace').write(out)\n";
    // The stream is still in scope when Python runs, so it must be closed here to get its buffered
    // text onto the disk.
    script.close();
    make("/usr/bin/python3 pdf.py");
    make("qpdf --compress-streams=y plain.pdf in/flate.pdf");
    make("qpdf --compress-streams=y --object-streams=generate plain.pdf in/objstm.pdf");
  }
  int jars = 0;
  for (const char* jar : {"/usr/share/java/commons-io.jar", "/usr/share/java/commons-cli.jar"}) {
    // The jars are optional: the count decides whether a tag for a .jar is expected later, and one
    // tagged jar is enough.
    if (fs::exists(jar)) {
      fs::copy_file(fs::canonical(jar), in() / fs::path(jar).filename());
      ++jars;
    }
  }
  const std::string out = round_trip("");
  EXPECT_TRUE(line_has(out, "g9.gz", "   [GZIP 1 stream recompressed]")) << out;
  EXPECT_TRUE(line_has(out, "multi.gz", "   [GZIP 2 streams recompressed]")) << out;
  EXPECT_TRUE(line_has(out, "z6.zip", "   [ZIP 2 streams recompressed]")) << out;
  // The document has three members, but the 18-byte mimetype is not among the streams counted.
  EXPECT_TRUE(line_has(out, "py9.docx", "   [ZIP 2 streams recompressed]")) << out;
  EXPECT_TRUE(line_has(out, "stored.zip", "")) << out;
  EXPECT_TRUE(line_has(out, "plain.txt", "")) << out;
  if (fs::exists(in() / "flate.pdf")) {
    EXPECT_TRUE(line_has(out, "flate.pdf", "   [PDF 1 stream recompressed]")) << out;
    // Generated object streams are compressed too, so the test leaves the number of streams open
    // and checks only the start of the tag.
    EXPECT_NE(out.find("Adding    in/objstm.pdf   [PDF "), std::string::npos) << out;
  }
  if (jars > 0) {
    EXPECT_NE(out.find(".jar   [ZIP "), std::string::npos) << out;
  }
  EXPECT_NE(out.find("office/PDF/gzip file(s) had their Deflate streams recompressed"), std::string::npos) << out;

  // Zstandard from level 15 recompresses too; below it does not.
  EXPECT_TRUE(line_has(round_trip("-m4"), "g6.gz", "   [GZIP 1 stream recompressed]"));
  EXPECT_TRUE(line_has(round_trip("-m3"), "g6.gz", ""));
  // Turning the filters off wins over the level: even at -m5 the file must carry no tag.
  EXPECT_TRUE(line_has(round_trip("-m5 -mc-"), "g6.gz", ""));
}

TEST_F(ContentCli, DamagedRecompressedArchiveNeverGivesAnotherFile) {
  make("cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 > text && gzip -9 -c text > in/t.gz");
  const Outcome added = quobra("a -m4 t.qob in");
  ASSERT_EQ(added.status, 0) << added.err;
  // Without this check the test could pass on a plain entry and never reach the rebuilding of a
  // Deflate stream.
  ASSERT_TRUE(line_has(added.out, "t.gz", "   [GZIP 1 stream recompressed]")) << added.out;
  const std::string archive = slurp(at("t.qob"));
  const std::string original = slurp(in() / "t.gz");
  // Each pass starts from the intact archive and flips one bit at a third, a half or three
  // quarters of its length; for 40000 bytes that is offsets 13333, 20000 and 30000.
  for (std::size_t at_byte : {archive.size() / 3, archive.size() / 2, archive.size() * 3 / 4}) {
    std::string damaged = archive;
    damaged[at_byte] = static_cast<char>(damaged[at_byte] ^ 0x04);
    {
      std::ofstream f(at("d.qob"), std::ios::binary);
      f << damaged;
    }
    EXPECT_NE(quobra("t d.qob").status, 0) << "byte " << at_byte;
    // A file left by the previous pass would otherwise be taken for this one's output.
    fs::remove_all(at("dx"));
    EXPECT_NE(quobra("x -y d.qob -d dx").status, 0) << "byte " << at_byte;
    const fs::path extracted = at("dx") / "in" / "t.gz";
    // A failed extraction may leave no file, but one that is there under the final name must hold
    // the original bytes.
    if (fs::exists(extracted)) {
      EXPECT_EQ(slurp(extracted), original) << "byte " << at_byte;
    }
  }
}

}  // namespace
