// awk on a string: output joined or bounded, END rules and pipes at the end
// of input, errors in the request record, file lists, runs that share nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "applets/editors/editors.h"
#include "libpal/memory/os_malloc.h"

namespace {

// The text returned by awk_str belongs to the caller, so it is copied before os_free. A null
// result becomes "(null)", which keeps it apart from a run that printed nothing.
std::string AwkRun(const char *text, const char *program, bb_str_req_t *req) {
  char *out = awk_str(text, program, req);
  std::string s = out ? out : "(null)";
  os_free(out);
  return s;
}

std::string AwkRun(const char *text, const char *program) {
  bb_str_req_t req{};
  return AwkRun(text, program, &req);
}

// The name is a writable array because mkstemp replaces the X characters in place. The file stays
// on disk, and the caller has to unlink it.
std::string TempFile(const std::string &content) {
  char name[] = "/tmp/awkstrXXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, content.data(), content.size()), (ssize_t)content.size());
  close(fd);
  return name;
}

TEST(AwkStr, FieldsOfEachRecord) {
  EXPECT_EQ(AwkRun("a b\nc d\n", "{ print $2 }"), "b\nd\n");
  // The last record has no newline but still counts, and print ends its output line with one all
  // the same.
  EXPECT_EQ(AwkRun("a b\nc d", "{ print NR \":\" $1 }"), "1:a\n2:c\n");
}

TEST(AwkStr, BeginOnlyReadsNoInput) { EXPECT_EQ(AwkRun(nullptr, "BEGIN { print \"x\" }"), "x\n"); }

TEST(AwkStr, EndRulesRunAtEndOfInput) {
  EXPECT_EQ(AwkRun("1\n2\n3\n", "{ s += $1; print $1 } END { print \"sum\", s }"), "1\n2\n3\nsum 6\n");
  // Empty text holds no record at all, rather than one empty record, so NR is still 0 in END.
  EXPECT_EQ(AwkRun("", "END { print NR }"), "0\n");
}

TEST(AwkStr, ExitRunsEndAndGivesItsCode) {
  bb_str_req_t req{};
  char out[64];
  // The exit comes after the first record is printed, so "b" is never printed, yet END still runs
  // before 7 is returned.
  EXPECT_EQ(awk_buf("a\nb\n", out, sizeof out, "{ print; exit 7 } END { print \"end\" }", &req), 7);
  EXPECT_STREQ(out, "a\nend\n");
}

TEST(AwkStr, SyntaxErrorFillsTheRecord) {
  bb_str_req_t req{};
  // A program that does not parse gives an empty string and not a null result, so the failure has
  // to be read from the request record.
  EXPECT_EQ(AwkRun("x\n", "{ print 1.2.3 }", &req), "");
  EXPECT_EQ(req.error.code, -1);
  EXPECT_STREQ(req.error.text, "Unexpected token");
  EXPECT_STREQ(req.error.func, "syntax_error");
  // The program has a single line, so 441 is no position in it; it belongs with the function name
  // reported above. Code that moves this number has to change the test too.
  EXPECT_EQ(req.error.line, 441);
  bb_str_req_t r2{};
  char out[32];
  EXPECT_EQ(awk_buf("x", out, sizeof out, "BEGIN { break }", &r2), -1);
  EXPECT_STREQ(r2.error.text, "'break' not in a loop");
}

TEST(AwkStr, RunTimeErrorKeepsEarlierOutput) {
  bb_str_req_t req{};
  // 8 / 4 prints 2, then the zero ends the run, so the 5 is never reached and the output made
  // before the error is kept.
  EXPECT_EQ(AwkRun("4\n0\n5\n", "{ print 8 / $1 }", &req), "2\n");
  EXPECT_STREQ(req.error.text, "Division by zero");
  bb_str_req_t r2{};
  char out[32];
  // An error while running returns 255, whereas the syntax error above returns -1. Callers have to
  // treat both as failures.
  EXPECT_EQ(awk_buf("1\n0\n", out, sizeof out, "{ print 1 % $1 }", &r2), 255);
}

TEST(AwkStr, BadRegexLeavesTheRecordAlone) {
  bb_str_req_t req{};
  EXPECT_EQ(AwkRun("x\n", "/a(/ { print }", &req), "");
  // A pattern that does not compile leaves code at 0 and the text empty, so code 0 alone does not
  // show that the program was accepted.
  EXPECT_EQ(req.error.code, 0);
  EXPECT_STREQ(req.error.text, "");
}

TEST(AwkStr, FileListSetsFilenameAndFnr) {
  std::string a = TempFile("1\n2\n"), b = TempFile("3\n");
  // Names in the list are separated by tabs. FNR starts again at 1 for the second file while NR
  // goes on to 3.
  std::string files = a + "\t" + b;
  bb_str_req_t r2{};
  r2.files = files.c_str();
  std::string prog = "{ print FNR, NR, (FILENAME == \"" + a + "\") ? \"a\" : \"b\" }";
  EXPECT_EQ(AwkRun(nullptr, prog.c_str(), &r2), "1 1 a\n2 2 a\n1 3 b\n");
  unlink(a.c_str());
  unlink(b.c_str());
}

TEST(AwkStr, BufferTooSmallIsEmptyAndAFailure) {
  bb_str_req_t req{};
  char out[4] = "zz";
  // "hello" with its newline and the terminator needs 7 bytes and out has 4. The result is emptied
  // rather than cut short, and the "zz" put there beforehand proves that the buffer was written.
  EXPECT_EQ(awk_buf(nullptr, out, sizeof out, "BEGIN { print \"hello\" }", &req), -1);
  EXPECT_STREQ(out, "");
  EXPECT_NE(req.error.code, 0);
  bb_str_req_t r2{};
  char ok[16];
  EXPECT_EQ(awk_buf("a b\n", ok, sizeof ok, "{ print $2 $1 }", &r2), 0);
  EXPECT_STREQ(ok, "ba\n");
}

TEST(AwkStr, StderrAndCommandsBypassTheResult) {
  EXPECT_EQ(AwkRun(nullptr, "BEGIN { print \"err\" > \"/dev/stderr\"; print \"out\" > \"/dev/stdout\" }"), "out\n");
  std::string f = TempFile("");
  // cat writes through its own standard output, not through awk's, so its text is sent to a file
  // to be checked and only "done" is in the result.
  std::string prog = "{ print | \"cat > " + f + "\" } END { print \"done\" }";
  // The file is read as soon as this returns, so the run must also wait for cat to finish; closing
  // the pipe alone could leave the file still empty.
  EXPECT_EQ(AwkRun("p\nq\n", prog.c_str()), "done\n");
  FILE *in = fopen(f.c_str(), "r");
  ASSERT_NE(in, nullptr);
  char buf[32] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, in);
  fclose(in);
  EXPECT_EQ(std::string(buf, n), "p\nq\n");  // the pipe was closed, so the command saw its input end
  unlink(f.c_str());
}

TEST(AwkStr, SeparatorAndAssignmentsFromTheRequest) {
  bb_str_req_t req{};
  req.fs = ":";
  // Assignments are separated by tabs, as the file list is, and are in effect by the first record.
  req.assigns = "x=1\ty=two";
  EXPECT_EQ(AwkRun("a:b\n", "{ print $2, x, y }", &req), "b 1 two\n");
}

TEST(AwkStr, RunsShareNothing) {
  // Naming a[1] is enough to create the element. The next run uses another key, so a variable or
  // array left over from this one would show as "2 2".
  EXPECT_EQ(AwkRun(nullptr, "BEGIN { n++; a[1]; print n, length(a) }"), "1 1\n");
  EXPECT_EQ(AwkRun(nullptr, "BEGIN { n++; a[2]; print n, length(a) }"), "1 1\n");
  EXPECT_EQ(AwkRun(nullptr, "function f(x) { return x + 1 } BEGIN { print f(1) }"), "2\n");
  // The same function name comes back with another body and is called ahead of its definition. A
  // definition kept from the run before would give 2 or a clash instead of 10.
  EXPECT_EQ(AwkRun(nullptr, "BEGIN { print f(1) } function f(x) { return x * 10 }"), "10\n");
}

}  // namespace
