#pragma once
// Giving a finished archive (one file or a volume set) its names in one step
// that leaves, at every instant, the old set whole or the new set whole
// under the name, or a journal from which the next command on the name puts
// one of them back together:
//   1. the journal of the stem (set_journal_path) is made and locked: one
//      placement per stem at a time, since x.qob and x.run share their volume
//      names; the files it will touch are decided, recorded and synchronised;
//   2. every nameless file of the new set is linked under its staged name;
//      from here on the journal holds the whole new set, and is completed;
//   3. the files the new set replaces are put aside, the first file first, so
//      that the name opens nothing rather than a mixed set;
//   4. the new set's files take their names, the first file last;
//   5. what was put aside is removed, and the journal with it.
// A placement that fails undoes what it did; one that is killed leaves its
// journal, and settle_interrupted_placement() completes it (when every file
// of the new set still has a name) or undoes it. Files are known by device
// and inode: nothing that another program put at a name is ever moved or
// removed. Stateless apart from the test seam; one thread per placement.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "util/io_error.h"

namespace quobra {

// A finished file of the new set, in volume order: open nameless at `fd`
// (temp_path empty), or closed under its temporary name.
struct NewSetFile {
  int fd = -1;
  std::string temp_path;
};

// What may become of files at the names the new set needs.
enum class SetNaming {
  // Every name must be free: a name found taken fails with "File exists".
  Claim,
  // Overwriting was asked for: the file at the first name goes, with its
  // volumes when its header says it is split, and so does any other file at
  // a name the new set needs.
  Overwrite,
  // The archive read is rewritten: the file at the first name goes with its
  // own volumes; any other file at a name the new set needs fails with
  // "File exists".
  ReplaceRead,
};

// Places `files` under first_path and its volume names. Errors: "File
// exists" (EEXIST) with the name found taken in `*taken`; EBUSY when another
// placement of the stem goes on (waited for a while first); the refusal of
// volume_names_owned_by() when another archive of the stem owns the volume
// names the placement would touch; the system's error of a step. On success
// the files have their names (nameless ones stay open, the caller's).
IoResult<void> place_volume_set(const std::string& first_path, std::span<const NewSetFile> files, SetNaming naming,
                                std::string* taken = nullptr);

// The refusal of a set whose volume names belong to another archive of the
// stem, `owner`.
IoError volume_names_owned_by(const std::string& first_path, const std::string& owner);

// What the next command on a name found of an interrupted placement.
enum class SettledPlacement {
  None,       // no journal of the stem
  Busy,       // a placement of the stem runs now
  Completed,  // the interrupted placement was finished: the new set has its names
  Undone,     // it was undone: the old set (if any) is back, the new one gone
  // The journal's name holds a file that is not a journal of ours, or one
  // that names files not of its own set (journal_names_only_its_set):
  // nothing is touched.
  Foreign,
};
struct PlacementSettling {
  SettledPlacement outcome = SettledPlacement::None;
  // For the user, a sentence each: what was done, and any file that stays
  // put aside because another file took its name meanwhile.
  std::vector<std::string> notes;
};

// Looks for the journal of path's stem (path may be any of the set's
// names) and, when the placement that wrote it is no longer running,
// completes or undoes it and removes the journal. Never fails; errors of
// single steps leave their files as they are.
PlacementSettling settle_interrupted_placement(const std::string& path);

// settle_interrupted_placement() for a command about to read or write the
// name: each note goes out as a warning, and a placement that runs now is
// waited for (up to ten seconds: placing takes a moment). Writers get
// EBUSY when it still runs then, and an error naming a foreign journal;
// readers go on either way, warned of a foreign journal. A writer passes
// the path it will replace (a link already followed); a reader's path is
// followed here, as the volume reader follows it.
IoResult<void> settle_before_writing(const std::string& path);
void settle_before_reading(const std::string& path);

// settle_before_reading() for a window about to look at the name from the
// thread that draws it: one look, and a placement that runs now is not
// waited for (the reader the window starts next waits for it, off that
// thread).
void settle_before_looking(const std::string& path);

// Test seam: the placement stops dead after `steps` changes of names (links,
// renames, removals), as a killed one would, leaving its journal unlocked;
// a negative count restores normal running.
void stop_placements_after_for_tests(int steps);

}  // namespace quobra
