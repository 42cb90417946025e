/*
 * Supplies the program's command-line help as one fixed block of text, covering commands, options,
 * examples, exit codes and notes. Nothing in it is computed or looked up from the code that parses
 * options or runs commands, so the wording and that behaviour are kept in step by hand. For
 * instance, create_archive takes a thread count of 0 as all usable cores, returns 1 when files
 * were skipped or warned about, and turns Deflate recompression on only at the maximum level or
 * from Zstandard level 15; a change to any of these needs the matching passage here changed too.
 */
#include "cli/option_parser.h"

namespace quobra {

std::string help_text() {
  return R"(
quobra - fast archiver for the .qob format

  Compression : Zstandard (multi-threaded, fast); at -m5 LZMA2 + PPMd chosen per
                block; Deflate recompression for docx/xlsx/pptx/odt/zip/pdf/gz
  Encryption  : Argon2id key derivation + XChaCha20-Poly1305 (file names are
                encrypted too; tampering and wrong passwords are detected)

USAGE
  quobra <command> [options] <archive.qob> [files... | wildcards...] [destination\]

COMMANDS
  a    Add files/folders to a NEW archive (.qob is appended if no extension)
  x    Extract files with full paths (all, or only the names / folders /
       wildcards given after the archive name)
  e    Extract files to the current/destination folder, WITHOUT paths
  l    List archive contents (all, or only matching names)
  v    List archive contents (verbose: adds CRC32)
  lb   Bare list: only file names, one per line (handy for scripts / GUIs);
       through a pipe or into a file the names keep their exact bytes; on a
       terminal, as in every listing, control characters show as U+FFFD
  t    Test archive integrity (CRC32 and, for encrypted archives, authentication)
  p    Print files to standard output (e.g. quobra p notes.qob todo.txt | more)
  d    Delete files or folders from an archive (it is written again without
       them; encrypted archives keep their password)
  mt   Media test: detect WAV/AIFF/MOD/BMP files and show how well each media
       filter compresses them (no archive is written)

  x, e, l, v, lb, t and p also read the archives other programs make: ZIP
  (stored and Deflate), TAR, TAR.GZ and GZIP. Only 'a' writes, and it writes
  .qob. See OTHER ARCHIVE FORMATS below.

OPTIONS
  -p             Encrypt / decrypt: ask for the password. If none is entered
                 when creating, a strong random one is generated and shown.
  -p<password>   Give the password on the command line        -P <password>, -e
  -hp[password]  Same as -p (file names are ALWAYS encrypted)
  -m0 .. -m5     Compression: 0=store 1=fastest 2=fast 3=good 4=high
                 5=maximum (DEFAULT: LZMA2/PPMd, smallest)    -0 .. -9
                 For speed instead of size use -m2 (often 50x faster).
  -mt<N>         Use N threads (default: all cores)
  -mc-           Do not use the content filters (media codecs and Deflate
                 recompression): every file is compressed as it is
  -mc+           Always use the media filter for detected media files (no trial)
  -r             Recurse into folders (always on: folders are always recursed)
  -ep            Store only the name of each argument, no path              -j
  -ep1           Do not store the base folder name of a folder argument
  -o+            Overwrite existing files without asking                    -o
  -o-            Skip existing files without asking                         -n
  -or            Rename extracted files that already exist (name (1).ext)
  -y             Assume Yes on all queries (overwrite)
  -x<pattern>    Exclude files matching the pattern (can be repeated)  -x <pattern>
  -d <dir>       Extract into <dir> (or give a path ending in \ or / ).
                 On Windows, quote a folder name with spaces and leave the
                 trailing backslash off: -d "C:\My Files"
  -legal <file>  Attach the legal statement in <file> (UTF-8 text, up to 64 KB)
                 to the new archive. Whoever opens it - quobra, Oxtel,
                 Brindolo - must read and accept it before anything is
                 listed or extracted. It cannot be removed from the archive.
  -cover <file>  Attach a cover picture (PNG, JPEG, WebP, BMP or GIF) to the new
                 archive. It is cropped square from its centre and stored as a
                 1024 x 1024 JPEG; Oxtel and Brindolo show it.
  -v<size>       Split the archive into volumes of <size>: 700m, 4.7g, 1024k or
                 a plain number of bytes (-v471859200). photos.qob is the first
                 volume, then photos.q01, photos.q02 and so on; extracting the
                 first volume reads the others. -v or -v0 writes one file again.
  -sfx           Write a self-extracting archive: the extractor with the
                 archive appended. Whoever runs it gets a small window that
                 asks where to unpack - no installation, no quobra needed.
                 The extractor (oxtel) must sit next to this program to make
                 one. -v and -sfx together give the .run file plus the volumes.
  -accept        Accept the archive's legal statement without asking (scripts).
                 Without it, quobra shows the statement and asks YES or NO.
  -inul, -idq, -q
                 Quiet: print only errors
  -h, -help, -?  Show this help
  -V, -version   Show the version
  @<listfile>    Read file names from a text file, one per line
  --             Stop option parsing (the rest are file names)

  Some options of other archivers are accepted and ignored; the format is
  always solid: -s -k -ms -md -ma -ibck -idp -rr -ts* -w<path> ...

EXAMPLES
  quobra a backup.qob Documents              Create backup.qob (maximum mode)
  quobra a -m2 fast.qob Photos               Fast compression
  quobra a -m5 -mt8 small.qob src            Maximum compression with 8 threads
  quobra a -p secret.qob taxes               Encrypt; asks for a password
  quobra a -pMyLongPassphrase s.qob taxes    Password on the command line
  quobra a -legal terms.txt -cover art.png release.qob release
                                             Legal statement and cover picture
  quobra a -v700m film.qob film.mkv          Volumes of 700 MiB
  quobra a -sfx setup.qob installer          Self-extracting setup.run
  quobra x backup.qob                        Extract everything with paths
  quobra x backup.qob -d restore/            Extract into restore/
  quobra e backup.qob                        Extract without paths
  quobra x backup.qob Documents/letter.odt   Extract one file
  quobra x backup.qob Documents              Extract one folder
  quobra x backup.qob *.pdf                  Extract with a wildcard
  quobra l backup.qob                        List the contents
  quobra lb backup.qob                       Bare list of names
  quobra p notes.qob todo.txt | more         Print a file
  quobra d backup.qob Documents/old          Delete a folder from the archive
  quobra t backup.qob                        Test the archive
  quobra mt song.wav picture.bmp             Media test of two files

OTHER ARCHIVE FORMATS (read only)
  ZIP (stored and Deflate entries, Zip64), TAR (ustar, GNU, PAX), TAR.GZ and
  GZIP are listed, tested, printed and extracted. The same safety rules apply
  as for .qob archives: unsafe names and symbolic links are refused. 'd' works
  only on .qob archives. RAR and 7z are not read: quobra refuses them as not
  .qob archives, and Oxtel names their format and opens none of them.

PASSWORDS
  Minimum length when creating: 8 characters. Use a long passphrase.
  A password on the command line is visible in the process list; the prompt
  or the variable QUOBRA_PASSWORD is the better choice.
  Lost password = lost data. There is no backdoor and no recovery.

EXIT CODES
  0   success
  1   warning (some files skipped)
  2   fatal error
  3   corrupt archive / CRC error
  7   bad command line
  10  no files matched
  11  wrong or missing password
  12  the legal statement was not accepted

MEDIA FILES (WAV, AIFF, MOD, BMP)
  Media files are recognised by their content, not by their extension.
  NAC         lossless audio codec for PCM sound and tracker samples
  Shuffle     byte planes of the samples stored apart
  Shuf+Delta  byte planes with the difference to the previous sample
  MED         image predictor for bitmap pictures
  Every method is lossless and verified while the archive is written.

OFFICE FILES, PDF AND GZIP (at -m4 and -m5)
  The Deflate streams inside docx, xlsx, pptx, odt, ods, epub, jar, zip, pdf
  and .gz files are unpacked so that their content compresses better, and
  rebuilt bit for bit on extraction.

SELECTING FILES (x, e, l, v, lb, t, p, d)
  Names are the paths shown by 'quobra l', with / or \ between folders.
  A name matches that file, or that folder and everything in it.
  A name without a folder matches in every folder.
  Wildcards: * ? [abc]. -x<pattern> excludes what matches.
  A name ending in \ or / is the destination folder for x and e.

OXTEL - ARCHIVE BROWSER
  Oxtel opens .qob, ZIP, TAR, TAR.GZ and GZIP archives in a window, browses
  their folders, searches, shows entries as text or hex, extracts, tests and
  deletes. 'oxtel archive.qob' opens that archive. The two windows switch to
  each other and share the language setting.

RIGHT-CLICK MENU OF THE FILE MANAGER
  --install-menu [--all-users]     Add Quobra to the right-click menu
  --uninstall-menu [--all-users]   Remove it again
  --register, --unregister         The same, for scripts
  Files and folders get "Add to archive…" (asks where the archive goes)
  and "Add to archive here"; .qob, .zip, .tar, .gz and .tgz files get
  "Extract files…" (asks where), "Extract here" and
  "Extract to its own folder". The entries are in the interface language:
  under Quobra in Dolphin, as "Quobra: …" in Nemo, and under
  Scripts > Quobra in Nautilus. The menu runs
  "quobra --add | --add-here <items>" and
  "oxtel --extract | --extract-here | --extract-to <archives>".

NOTES
  Started without arguments, quobra opens its window.
  Adding to an existing archive is not supported: create a new one, or
  overwrite it with -o+.
  Symbolic links are skipped when creating and refused when extracting.
  Dates are shown in UTC.
)";
}

}  // namespace quobra
