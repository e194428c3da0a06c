#pragma once

// The names the server's history triggers and seal share with the program.
namespace data::pg {

// The transaction-local setting through which the program's writes on a server tell their
// triggers the window and action (a JSON object of the two); another program's have none. The
// triggers take a setting of any other shape for none: a window not of kProgramWindows, an action
// longer than kLongestAction or holding quotes, backslashes or control characters.
inline const char *const kServerContext = "caixolo.context";
// The names of the program's windows (their class names) and of its commands' ("caixolo"), as a
// regular expression.
inline const char *const kProgramWindows = "frm[A-Za-z]{1,40}|Main|caixolo";
constexpr int kLongestAction = 80;
// The server's function that seals the history as data::history::seal does on a file, under the
// seal row held to its transaction's end, and returns the number of rows sealed.
inline const char *const kServerSeal = "sealHistory";

} // namespace data::pg
