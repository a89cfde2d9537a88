// Status codes: the message of every code, the errno conversions both ways,
// the errno texts and the error record.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "libpal/basic/verror.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Compares the status-code functions with literal tables, one read from a data file and the others
// written here. Codes are turned into messages, errno values into codes and back, and the record
// tests fill a verror_t and read its fields. An unmapped value is reported on stderr, so those
// tests open a capture before the call and must take its text before the next capture starts.
// count_of then counts a report in that text, resuming one character after each hit, which lets a
// test demand exactly one.
static size_t count_of(const std::string &hay, const std::string &needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
  return n;
}

TEST(Verror, EveryTableRowHasItsMessage) {
  const char *dir = getenv("QX_TEST_DATA");
  // Stops here when the variable is unset, because building a std::string from a null pointer is
  // undefined.
  ASSERT_NE(dir, nullptr);
  std::ifstream in(std::string(dir) + "/verrmsg.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  std::set<int> codes;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first tab separates code from message, so a message may itself contain tabs.
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    int code = std::stoi(line.substr(0, tab));
    // insert reports false in second when the code was already there, so a code listed twice fails
    // even if both rows carry the same text.
    EXPECT_TRUE(codes.insert(code).second) << "repeated code " << code;
    EXPECT_STREQ(verr2str(code), line.c_str() + tab + 1) << code;
    rows++;
  }
  // Guards against a shortened data file passing unnoticed. Blank and '#' lines are not counted;
  // adding a row to the file means raising this number.
  EXPECT_EQ(rows, 259);
}

TEST(Verror, UnknownCodeText) {
  // A text need not be unique, as -459 and -460 share one, and a valid code may be positive, as
  // 203 is.
  struct { int code; const char *want; } rows[] = {
      {-460, "Too many references: can't splice."},
      {-459, "Too many references: can't splice."},
      {203, "RTDirReadEx() failed to retrieve the extra data which was requested."},
      {0, "Success."},
  };
  for (auto &r : rows) EXPECT_STREQ(verr2str(r.code), r.want) << r.code;
  for (int code : {-15, -203, 1, -903}) {
    CaptureStderr();
    EXPECT_STREQ(verr2str(code), "Invalid error code");
    std::string log = GetCapturedStderr();
    char want[64];
    // The hexadecimal form shows the code as 32 unsigned bits: -15 is logged as 0xfffffff1.
    snprintf(want, sizeof want, "Invalid errno=%d (0x%x)", code, (unsigned)code);
    EXPECT_EQ(count_of(log, want), 1u) << log;
  }
}

// The conversion table, keyed by symbolic name.
struct errno_case {
  // Spelling of the errno macro, printed when a row fails.
  const char *name;
  int eno;
  int code;
  int back;
};
// #e takes the argument's spelling before macro expansion, so the name reads "EPERM" and not its
// number.
#define ROW(e, c, b) {#e, e, c, b}
// Several errno values may share a code, so the way back can end elsewhere: EACCES gives -38, and
// -38 gives EPERM. In such rows the last column differs from the first.
static const errno_case g_rows[] = {
    ROW(EPERM, -38, EPERM),
    ROW(ENOENT, -102, ENOENT),
    ROW(ESRCH, -50, ESRCH),
    ROW(EINTR, -39, EINTR),
    ROW(EIO, -250, EIO),
    ROW(ENXIO, -258, ENXIO),
    ROW(E2BIG, -42, E2BIG),
    ROW(ENOEXEC, -608, ENOEXEC),
    ROW(EBADF, -4, EBADF),
    ROW(ECHILD, -50, ESRCH),
    ROW(EDEADLK, -365, EDEADLK),
    ROW(ENOMEM, -8, ENOMEM),
    ROW(EACCES, -38, EPERM),
    ROW(EFAULT, -6, EFAULT),
    ROW(EBUSY, -138, EBUSY),
    ROW(EEXIST, -105, EEXIST),
    ROW(EXDEV, -119, EXDEV),
    ROW(ENODEV, -102, ENOENT),
    ROW(ENOTDIR, -103, ENOTDIR),
    ROW(EISDIR, -127, EISDIR),
    ROW(EINVAL, -2, EINVAL),
    ROW(ENFILE, -106, EMFILE),
    ROW(EMFILE, -106, EMFILE),
    ROW(ENOTTY, -36, ENOTTY),
    ROW(ETXTBSY, -114, ETXTBSY),
    ROW(EFBIG, -128, EFBIG),
    ROW(ENOSPC, -152, ENOSPC),
    ROW(ESPIPE, -109, ESPIPE),
    ROW(EROFS, -113, EROFS),
    ROW(EPIPE, -301, EPIPE),
    ROW(EDOM, -2, EINVAL),
    ROW(ERANGE, -2, EINVAL),
    ROW(EAGAIN, -52, EAGAIN),
    ROW(EINPROGRESS, -436, EINPROGRESS),
    ROW(EALREADY, -437, EALREADY),
    ROW(ENOTSOCK, -438, ENOTSOCK),
    ROW(EDESTADDRREQ, -439, EDESTADDRREQ),
    ROW(EMSGSIZE, -440, EMSGSIZE),
    ROW(EPROTOTYPE, -441, EPROTOTYPE),
    ROW(ENOPROTOOPT, -442, ENOPROTOOPT),
    ROW(EPROTONOSUPPORT, -443, EPROTONOSUPPORT),
    ROW(ESOCKTNOSUPPORT, -444, ESOCKTNOSUPPORT),
    ROW(EOPNOTSUPP, -37, EOPNOTSUPP),
    ROW(EPFNOSUPPORT, -446, EPFNOSUPPORT),
    ROW(EAFNOSUPPORT, -447, EAFNOSUPPORT),
    ROW(EADDRINUSE, -448, EADDRINUSE),
    ROW(EADDRNOTAVAIL, -449, EADDRNOTAVAIL),
    ROW(ENETDOWN, -450, ENETDOWN),
    ROW(ENETUNREACH, -451, ENETUNREACH),
    ROW(ENETRESET, -452, ENETRESET),
    ROW(ECONNABORTED, -453, ECONNABORTED),
    ROW(ECONNRESET, -454, ECONNRESET),
    ROW(ENOBUFS, -455, ENOBUFS),
    ROW(EISCONN, -456, EISCONN),
    ROW(ENOTCONN, -457, ENOTCONN),
    ROW(ESHUTDOWN, -458, ESHUTDOWN),
    ROW(ETOOMANYREFS, -459, ETOOMANYREFS),
    ROW(ETIMEDOUT, -40, ETIMEDOUT),
    ROW(ECONNREFUSED, -461, ECONNREFUSED),
    ROW(ELOOP, -156, ELOOP),
    ROW(ENAMETOOLONG, -120, ENAMETOOLONG),
    ROW(EHOSTDOWN, -464, EHOSTDOWN),
    ROW(EHOSTUNREACH, -465, EHOSTUNREACH),
    ROW(ENOTEMPTY, -125, ENOTEMPTY),
    ROW(EDQUOT, -152, ENOSPC),
    ROW(ENOLCK, -115, ENOLCK),
    ROW(ENOSYS, -12, ENOSYS),
    ROW(EOVERFLOW, -42, E2BIG),
    ROW(ECANCELED, -14, ECANCELED),
    ROW(EILSEQ, -58, EILSEQ),
    ROW(EPROTO, -466, EPROTO),
};
#undef ROW

TEST(Verror, ErrnoToCodeAndBack) {
  // Keeps the row count deliberate: a row dropped by accident fails here.
  EXPECT_EQ(sizeof g_rows / sizeof g_rows[0], 71u);
  for (const errno_case &r : g_rows) {
    CaptureStderr();
    EXPECT_EQ(os_verr_get(r.eno), r.code) << r.name;
    EXPECT_EQ(verr_2_posix(r.code), r.back) << r.name;
    // A mapped value must stay silent in both directions.
    EXPECT_EQ(GetCapturedStderr(), "") << r.name;
  }
  EXPECT_EQ(os_verr_get(0), 0);
  EXPECT_EQ(verr_2_posix(0), 0);
}

TEST(Verror, ConversionsOutsideTheTable) {
  CaptureStderr();
  // EPERM is also the fallback for unknown codes, so only the empty log checked below shows that
  // -1 is really mapped.
  EXPECT_EQ(verr_2_posix(-1), EPERM);  // no log
  // More codes have an errno than the table shows: -445 and -37 both give EOPNOTSUPP, while
  // EOPNOTSUPP itself converts only to -37.
  EXPECT_EQ(verr_2_posix(-445), EOPNOTSUPP);
  EXPECT_EQ(verr_2_posix(-37), EOPNOTSUPP);
  EXPECT_EQ(verr_2_posix(-252), ENXIO);
  EXPECT_EQ(verr_2_posix(-12), ENOSYS);
  EXPECT_EQ(GetCapturedStderr(), "");

  // ENOTBLK has no row; 78 is an errno number, never a code; this system has
  // no EPROCLIM and no EDOOFUS, so their codes fall back to EPERM.
  struct { int code; const char *log; } back[] = {
      {78, "unkown verrno = 78"}, {-44, "unkown verrno = -44"}, {-225, "unkown verrno = -225"},
      {-15, "unkown verrno = -15"}, {203, "unkown verrno = 203"}};
  for (auto &b : back) {
    CaptureStderr();
    EXPECT_EQ(verr_2_posix(b.code), EPERM) << b.code;
    EXPECT_EQ(count_of(GetCapturedStderr(), b.log), 1u) << b.code;
  }
  CaptureStderr();
  // An errno without a code becomes -1 and is logged once.
  EXPECT_EQ(os_verr_get(ENOTBLK), -1);
  char want[32];
  snprintf(want, sizeof want, "unkown eno=%d", ENOTBLK);
  EXPECT_EQ(count_of(GetCapturedStderr(), want), 1u);
}

TEST(Verror, SetErrno) {
  // Cleared first, so that an ENOENT left by an earlier call cannot satisfy the check.
  errno = 0;
  os_verr_set(-102);
  EXPECT_EQ(errno, ENOENT);
  // Code -2 stands for EINVAL, EDOM and ERANGE alike; setting it yields EINVAL.
  os_set_verrno(-2);
  EXPECT_EQ(errno, EINVAL);
  // errno still holds EINVAL here, so this shows that code 0 really clears it.
  os_verr_set(0);
  EXPECT_EQ(errno, 0);
}

TEST(Verror, ErrnoTexts) {
  EXPECT_STREQ(os_strerror(0), "ok");
  EXPECT_STREQ(os_strerror(ENOENT), strerror(ENOENT));
  // os_last_strerror reads the current errno, so nothing that may change it can come between.
  errno = EACCES;
  EXPECT_STREQ(os_last_strerror(), strerror(EACCES));

  char buf[64];
  EXPECT_EQ(os_errno_2_str(0, buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "ok");
  os_errno_2_str(ENOENT, buf, sizeof buf);
  EXPECT_STREQ(buf, strerror(ENOENT));
  // Cut to the buffer, then trimmed: "No such" ends in a blank at size 9.
  char small[9];
  os_errno_2_str(ENOENT, small, sizeof small);
  EXPECT_STREQ(small, "No such");
  // Starts as 'x' to prove that the terminating NUL is written even when it is all that fits.
  char one[1] = {'x'};
  os_errno_2_str(ENOENT, one, 1);
  EXPECT_STREQ(one, "");  // nothing fits, not even the fallback text
}

TEST(Verror, RecordSetAndMessage) {
  verror_set(nullptr, "f.c", 1, "fn", -2, "x");  // a null record is ignored
  verror_t rec;
  // Fills the record with a nonzero pattern, so a field that verror_set forgot would not look like
  // a valid zero.
  memset(&rec, 0x55, sizeof rec);
  verror_set(&rec, "f.c", 12, "fn", -102, "open [%s] failed", "a");
  EXPECT_STREQ(rec.file, "f.c");
  EXPECT_STREQ(rec.func, "fn");
  EXPECT_EQ(rec.line, 12);
  EXPECT_EQ(rec.code, -102);
  EXPECT_STREQ(rec.text, "open [a] failed");
  EXPECT_STREQ(verror_msg(&rec), "open [a] failed");

  // A null format leaves the text empty, and verror_msg then falls back to the message of the
  // code.
  verror_set(&rec, "f.c", 13, "fn", -102, nullptr);
  EXPECT_STREQ(rec.text, "");
  EXPECT_STREQ(verror_msg(&rec), "File not found.");

  std::string big(5000, 'y');
  verror_set(&rec, "f.c", 14, "fn", -1, "%s", big.c_str());
  // The 5000 characters are cut to 4095, followed by the NUL.
  EXPECT_EQ(strlen(rec.text), 4095u);
}

TEST(Verror, RecordSet2AddsOneBlank) {
  // The joining blank is added only when the text does not already end in one; an empty text gets
  // it too.
  struct { const char *fmt; const char *want; } rows[] = {
      {"open failed:", "open failed: No such file"},
      {"open failed: ", "open failed: No such file"},
      {"", " No such file"},
  };
  verror_t rec;
  for (auto &r : rows) {
    verror_set2(&rec, "f.c", 1, "fn", -102, "No such file", "%s", r.fmt);
    EXPECT_STREQ(rec.text, r.want) << r.fmt;
  }
  // 4094 characters and the blank make 4095, the longest text, so nothing of "tail" fits and index
  // 4094 holds the blank.
  std::string big(4094, 'y');
  verror_set2(&rec, "f.c", 1, "fn", -102, "tail", "%s", big.c_str());
  EXPECT_EQ(strlen(rec.text), 4095u);
  EXPECT_EQ(rec.text[4094], ' ');
}

TEST(Verror, RecordCopy) {
  verror_t a, b;
  verror_set(&a, "a.c", 7, "fa", -40, "late %d", 3);
  verror_copy(&b, &a);
  EXPECT_STREQ(b.file, "a.c");
  EXPECT_STREQ(b.func, "fa");
  EXPECT_EQ(b.line, 7);
  EXPECT_EQ(b.code, -40);
  EXPECT_STREQ(b.text, "late 3");
  // Source and destination may be the same record, which must come through unchanged.
  verror_copy(&a, &a);
  EXPECT_STREQ(a.text, "late 3");
}
