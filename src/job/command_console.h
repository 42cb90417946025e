#pragma once
// Where a reading command (t, l, lb, v, p, d) puts what it shows: its output
// proper (a listing's text, the data p prints), its report lines and its
// complaints about damaged entries. The commands never write to a stream
// themselves; the terminal's console is the command line's, and a window's
// job passes one of its own. Texts come finished, with their newlines and
// names already in their shown form. One thread (the command's); the caller
// owns it and keeps it for the whole command.

#include <string_view>

#include "util/byte_stream.h"

namespace quobra {

class CommandConsole {
 public:
  CommandConsole() = default;
  virtual ~CommandConsole() = default;
  CommandConsole(const CommandConsole&) = delete;
  CommandConsole& operator=(const CommandConsole&) = delete;

  // The command's output, asked for once it is about to be written; the
  // writer lives as long as the console.
  virtual ByteWriter& output() = 0;
  // Whether the output is shown on a terminal (names then in their safe form).
  virtual bool output_is_terminal() = 0;
  // A line of the command's report ("Testing   a.txt   OK").
  virtual void line(std::string_view text) = 0;
  // A line about a damaged entry, shown after every earlier line.
  virtual void problem(std::string_view text) = 0;
  // A warning, counted in the job's warnings ("WARNING: " on a terminal).
  virtual void warning(std::string_view text) = 0;
};

}  // namespace quobra
