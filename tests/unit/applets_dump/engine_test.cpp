// The dump engine through its three calls: format strings and their print
// units, blocks across inputs, folding of equal blocks, the end text and the
// end address, the skip, and the messages of malformed formats and inputs.
#include <string>
#include <vector>

#include "applets/coreutils/dump.h"
#include "dump_fixture.h"

namespace {

// od's format strings as stored (a line feed stands between the last pair
// of double quotes).
const char kEndAddr[] = "\"%07.7_Ao\n\"";
// Address at the start of a row, in octal with seven digits: offset 16 gives 0000020. The capital
// A in the string above prints the address once, at the end.
const char kAddr[] = "\"%07.7_ao\"";
// Eight units of two bytes make a block of 16; the second quoted text ends the row.
const char kOctalWords[] = "8/2 \" %06o\"\"\n\"";
const char kChars[] = "16/1 \" %3_c\"\"\n\"";
const char kNamed[] = "16/1 \" %3_u\"\"\n\"";
const char kHexWords[] = "8/2 \" %04x\"\"\n\"";
// Seven blanks, the width of the address, so that rows of a further format line up under the
// first.
const char kIndent[] = "\"       \"";

struct Job {
  std::vector<std::string> formats;
  std::vector<std::string> files;  // paths; empty: the standard input
  // Counts bytes over all inputs taken together, not per file.
  int64_t skip = 0;
  // DUMP_FIRST leaves the value that dump_new has set.
  uint8_t vflag = DUMP_FIRST;
  // Printed where the data ends inside a block; null leaves out the rest of the format.
  const char *eof_text = "\n";
};

// Formats and settings go in before dump_run. The body runs under the name "od", which is why the
// expected messages begin with "od: ". Holding job by reference is fine, as Capture runs the body
// before it returns.
RunResult Dump(const Job &job) {
  return Capture("od", [&job]() {
    dump_t *d = dump_new();
    for (auto &f : job.formats) dump_add(d, f.c_str());
    d->skip = job.skip;
    if (job.vflag != DUMP_FIRST) d->vflag = job.vflag;
    d->eof_text = job.eof_text;
    // argv needs writable strings and job is const, so copies are made; they have to live until
    // dump_run returns.
    std::vector<std::string> names = job.files;
    std::vector<char *> argv;
    for (auto &n : names) argv.push_back(n.data());
    // The list ends with a null pointer; with no files it is the first entry, which selects the
    // standard input.
    argv.push_back(nullptr);
    return dump_run(d, argv.data());
  });
}

// Builds the list in od's order: end address, row address, then the data formats with kIndent
// between them. Two formats A and B give kEndAddr, kAddr, A, kIndent, B.
Job Od(std::vector<std::string> files, std::vector<std::string> data_formats = {kOctalWords}) {
  Job j;
  j.formats = {kEndAddr, kAddr};
  for (size_t i = 0; i < data_formats.size(); i++) {
    if (i) j.formats.push_back(kIndent);
    j.formats.push_back(data_formats[i]);
  }
  j.files = std::move(files);
  return j;
}

TEST(DumpNew, StartsAsDescribed) {
  dump_t *d = dump_new();
  EXPECT_EQ(d->length, -1);
  EXPECT_EQ(d->vflag, DUMP_FIRST);
  EXPECT_EQ(d->need_next_file, 1);
  EXPECT_EQ(d->skip, 0);
  EXPECT_EQ(d->fs_head, nullptr);
  EXPECT_EQ(d->eof_text, nullptr);
}

TEST(DumpRun, TwentyBytesInOctalWords) {
  TmpDir t;
  // Words are read low byte first: 'a' (0x61) and 'b' (0x62) form 0x6261, octal 061141. The end
  // address 24 is octal for 20 bytes.
  auto r = Dump(Od({t.Write("f", "abcdefghijklmnopqrst")}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "0000000 061141 062143 063145 064147 065151 066153 067155 070157\n"
            "0000020 071161 072163\n"
            "0000024\n");
  EXPECT_EQ(r.err, "");
}

TEST(DumpRun, EmptyInputPrintsNothing) {
  TmpDir t;
  auto r = Dump(Od({t.Write("f", "")}));
  EXPECT_EQ(r.status, 0);
  // Not even the end address appears.
  EXPECT_EQ(r.out, "");
}

TEST(DumpRun, ExactlyOneBlock) {
  TmpDir t;
  auto r = Dump(Od({t.Write("f", std::string(16, 'A'))}, {kHexWords}));
  EXPECT_EQ(r.out, "0000000 4141 4141 4141 4141 4141 4141 4141 4141\n0000020\n");
}

TEST(DumpRun, EqualBlocksFoldIntoOneStar) {
  TmpDir t;
  // Blocks at 0, 16 and 32 are equal: the first is shown and one star stands for the other two.
  // The b's start at 48, octal 60, and the data ends at 64, octal 100.
  std::string data = std::string(48, 'a') + std::string(16, 'b');
  auto r = Dump(Od({t.Write("f", data)}, {kChars}));
  EXPECT_EQ(r.out,
            "0000000   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a\n"
            "*\n"
            "0000060   b   b   b   b   b   b   b   b   b   b   b   b   b   b   b   b\n"
            "0000100\n");
}

TEST(DumpRun, ShowAllKeepsEveryBlock) {
  TmpDir t;
  Job j = Od({t.Write("f", std::string(32, '\0'))}, {kHexWords});
  j.vflag = DUMP_ALL;
  auto r = Dump(j);
  EXPECT_EQ(r.out,
            "0000000 0000 0000 0000 0000 0000 0000 0000 0000\n"
            "0000020 0000 0000 0000 0000 0000 0000 0000 0000\n"
            "0000040\n");
}

TEST(DumpRun, RunEndsAndANewOneStarsAgain) {
  TmpDir t;
  std::string z(16, '\0'), o(16, '\x01');
  // Two zero blocks, then three of ones from 32 (octal 40). The differing block ends the first
  // fold, so the second run gets its own star; the end is 80, octal 120.
  auto r = Dump(Od({t.Write("f", z + z + o + o + o)}, {kHexWords}));
  EXPECT_EQ(r.out,
            "0000000 0000 0000 0000 0000 0000 0000 0000 0000\n"
            "*\n"
            "0000040 0101 0101 0101 0101 0101 0101 0101 0101\n"
            "*\n"
            "0000120\n");
}

// The partial last block that matches the start of the block before it
// after a shown block gets a star of its own, then is shown.
TEST(DumpRun, PartialBlockEqualToPreviousStart) {
  TmpDir t;
  auto r = Dump(Od({t.Write("f", std::string(24, '\0'))}, {kHexWords}));
  EXPECT_EQ(r.out,
            "0000000 0000 0000 0000 0000 0000 0000 0000 0000\n"
            "*\n"
            "0000020 0000 0000 0000 0000\n"
            "0000030\n");
}

TEST(DumpRun, BlocksRunAcrossFiles) {
  TmpDir t;
  // The first block takes all ten bytes of "a" and six of "b", so no row ends at the file
  // boundary.
  auto r = Dump(Od({t.Write("a", "abcdefghij"), t.Write("b", "klmnopqrst")}, {kChars}));
  EXPECT_EQ(r.out,
            "0000000   a   b   c   d   e   f   g   h   i   j   k   l   m   n   o   p\n"
            "0000020   q   r   s   t\n"
            "0000024\n");
}

TEST(DumpRun, UnopenableFileIsReportedAndPassedOver) {
  TmpDir t;
  auto r = Dump(Od({t.Path("missing"), t.Write("b", "xy")}, {kChars}));
  // The failure shows in the status only; addresses start at 0 with the first byte really read.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "0000000   x   y\n0000002\n");
  EXPECT_EQ(r.err, "od: " + t.Path("missing") + ": No such file or directory\n");
}

TEST(DumpRun, ReadErrorIsReportedAndTheNextFileShown) {
  TmpDir t;
  // An empty name yields the directory itself, which opens for reading but fails at the first
  // read.
  std::string dir = t.Path("");
  auto r = Dump(Od({dir, t.Write("b", "z")}, {kChars}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "0000000   z\n0000001\n");
  EXPECT_EQ(r.err, "od: " + dir + ": Is a directory\n");
}

TEST(DumpRun, SkipWithinAFile) {
  TmpDir t;
  Job j = Od({t.Write("f", "0123456789abcdefghij")}, {kChars});
  // Rows start at the skip and are not aligned to 16: the first address is 8 (octal 10), and the
  // 12 bytes left fit in one row.
  j.skip = 8;
  EXPECT_EQ(Dump(j).out,
            "0000010   8   9   a   b   c   d   e   f   g   h   i   j\n"
            "0000024\n");
}

TEST(DumpRun, SkipPassesOverAShortFileIntoTheNext) {
  TmpDir t;
  Job j = Od({t.Write("a", "01234"), t.Write("b", "56789")}, {kChars});
  // Five of the seven bytes use up "a" and two come from "b"; the total of 10 gives the end
  // address 12 in octal.
  j.skip = 7;
  EXPECT_EQ(Dump(j).out, "0000007   7   8   9\n0000012\n");
}

TEST(DumpRun, SkipThatTakesAFileExactly) {
  TmpDir t;
  Job j = Od({t.Write("a", "0123"), t.Write("b", "45")}, {kChars});
  // The boundary case: nothing is left of "a", and output begins with the first byte of "b" at
  // address 4.
  j.skip = 4;
  EXPECT_EQ(Dump(j).out, "0000004   4   5\n0000006\n");
}

// Each later format string shows its own part of a partial block.
TEST(DumpRun, EndTextClosesEachFormatString) {
  TmpDir t;
  auto r = Dump(Od({t.Write("f", "abcd")}, {kChars, kHexWords}));
  EXPECT_EQ(r.out,
            "0000000   a   b   c   d\n"
            "        6261 6463\n"
            "0000004\n");
}

TEST(DumpRun, NamedCharactersAndEscapes) {
  TmpDir t;
  // The explicit length is needed because the data begins with a NUL byte. Bytes without a name or
  // escape come out in hex with %_u (80) and in octal with %_c (200).
  std::string data("\x00\x07\x08\x09\x0a\x0b\x0c\x0d\x1b\x1f\x20\x41\x7e\x7f\x80\xff", 16);
  auto f = t.Write("f", data);
  EXPECT_EQ(Dump(Od({f}, {kNamed})).out,
            "0000000 nul bel  bs  ht  lf  vt  ff  cr esc  us       A   ~ del  80  ff\n0000020\n");
  EXPECT_EQ(Dump(Od({f}, {kChars})).out,
            "0000000  \\0  \\a  \\b  \\t  \\n  \\v  \\f  \\r 033 037       A   ~ 177 200 377\n0000020\n");
}

// Format language: counts, the last unit filling the block, the trailing
// blank left out on the last repetition, and each conversion kind.
struct FormatCase {
  const char *what;
  std::vector<std::string> formats;
  std::string data;
  std::string out;
};

TEST(DumpFormats, Conversions) {
  // Without a byte count %x takes four bytes, so "abcd" prints as 64636261. In "last unit raised",
  // %_p comes last and repeats four times to fill the block set by the first format, losing its
  // final blank. In the case after it "]" comes last, so %_p runs once and keeps its blank.
  const FormatCase cases[] = {
      {"byte count and iteration count", {"4/1 \"%02x \" \"|\\n\""}, "abcd", "61 62 63 64|\n"},
      {"trailing blank kept when the unit runs once", {"\"%02x \" \"|\""}, "abcd", "64636261 |"},
      {"last unit raised to fill the block", {"4/1 \"%c\" \"\\n\"", "\"[\" \"%_p \""}, "ab\x01" "d",
       "ab\x01" "d\n[a b . d"},
      {"only the last unit is raised", {"4/1 \"%c\"", "\"[\" \"%_p \" \"]\""}, "abcd", "abcd[a ]"},
      {"signed counts", {"\"%d \" 1/1 \"%d \" 1/2 \"%d \" 1/4 \"%d\""}, "\xff\xff\xff\xff\xfe\xfd\xff\x9c\xff\xff\xff",
       "-1 -2 -3 -100"},
      {"unsigned eight bytes", {"1/8 \"%u\""}, "\xff\xff\xff\xff\xff\xff\xff\xff", "18446744073709551615"},
      {"signed eight bytes", {"1/8 \"%d\""}, std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8),
       "-9223372036854775808"},
      {"character and printable", {"\"%c%c\" 2/1 \"%_p\""}, std::string("\x41\x00\x7f\x42", 4),
       std::string("A\0.B", 4)},
      {"string with precision", {"\"%.3s|\" \"%.1s\""}, "abcd", "abc|d"},
      {"string with byte count stops at NUL", {"1/4 \"%s|\""}, std::string("ab\0d", 4), "ab|"},
      {"floating point of 4 and 8 bytes", {"1/4 \"%.1f \" 1/8 \"%.2e\""},
       std::string("\x00\x00\x80\x3f\x00\x00\x00\x00\x00\x00\x04\xc0", 12), "1.0 -2.50e+00"},
      {"literal text only", {"\"<\" 2/1 \"%02X\" \">\\n\""}, "\xab\xcd", "<ABCD>\n"},
      {"addresses advance with the data units", {"\"%_ad \" 2/1 \"%_ax:%c \""}, "ab", "0 0:a 1:b"},
      {"escapes in the text", {"\"\\x41\\101\\t%c\\n\""}, "z", "AA\tz\n"},
  };
  TmpDir t;
  for (const FormatCase &c : cases) {
    Job j;
    j.formats = c.formats;
    j.files = {t.Write("f", c.data)};
    // The data of each case fills its block exactly, as in "signed counts" with 4+1+2+4 = 11
    // bytes, so no end text comes into play.
    j.eof_text = nullptr;
    auto r = Dump(j);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

TEST(DumpFormats, EndAddressInOtherBases) {
  TmpDir t;
  auto f = t.Write("f", "abcdefghijklmnopqrst");
  // The same 20 bytes in three bases: the second row starts at 16, 10 or 20 and the end is 20, 14
  // or 24.
  for (auto [conv, end] : {std::pair{"d", "20"}, {"x", "14"}, {"o", "24"}}) {
    Job j;
    j.formats = {std::string("\"%_A") + conv + "\\n\"", "\"%_a" + std::string(conv) + ":\"", "16/1 \"%_p\" \"\\n\""};
    j.files = {f};
    auto r = Dump(j);
    EXPECT_EQ(r.out, std::string("0:abcdefghijklmnop\n") + (conv[0] == 'd' ? "16" : conv[0] == 'x' ? "10" : "20") +
                         ":qrst\n" + end + "\n")
        << conv;
  }
}

TEST(DumpFormats, NoEndTextMeansTheRestIsLeftOut) {
  TmpDir t;
  Job j = Od({t.Write("f", "ab")}, {kChars});
  j.eof_text = nullptr;
  // The row stops after the last byte without its line feed, and the end address follows directly
  // on the same line.
  EXPECT_EQ(Dump(j).out, "0000000   a   b0000002\n");
}

// Malformed format strings end the run with a message and status 1.
TEST(DumpFormats, Errors) {
  // Broken counts or quotes are reported with the whole format string, bad conversions by their
  // letters. %s needs a precision or count because nothing else says how many bytes it takes, and
  // one byte count cannot serve two data conversions.
  const struct {
    const char *format;
    const char *message;
  } rows[] = {
      {"16x \"%x\"", "od: bad format {16x \"%x\"}\n"},
      {"16/1\"%x\"", "od: bad format {16/1\"%x\"}\n"},
      {"16/1 %x", "od: bad format {16/1 %x}\n"},
      {"\"%x", "od: bad format {\"%x}\n"},
      {"99999999 \"%x\"", "od: bad format {99999999 \"%x\"}\n"},
      {"/3 \"%x\"", "od: bad byte count for conversion character x\n"},
      {"1/2 \"%c\"", "od: bad byte count for conversion character c\n"},
      {"1/2 \"%_c\"", "od: bad byte count for conversion character _c\n"},
      {"1/3 \"%e\"", "od: bad byte count for conversion character e\n"},
      {"\"%z\"", "od: bad conversion character %z\n"},
      {"\"%_z\"", "od: bad conversion character %_z\n"},
      {"\"%_aq\"", "od: bad conversion character %_aq\n"},
      {"\"%\"", "od: bad conversion character %\n"},
      {"\"%%\"", "od: bad conversion character %%\n"},
      {"\"%s\"", "od: %s needs precision or byte count\n"},
      {"1/4 \"%x%x\"", "od: byte count with multiple conversion characters\n"},
  };
  TmpDir t;
  auto f = t.Write("f", "abcd");
  for (auto &row : rows) {
    Job j;
    j.formats = {row.format};
    j.files = {f};
    auto r = Dump(j);
    EXPECT_EQ(r.status, 1) << row.format;
    // The input is readable, so empty output shows that formats are checked before any data is
    // printed.
    EXPECT_EQ(r.out, "") << row.format;
    EXPECT_EQ(r.err, row.message) << row.format;
  }
}

TEST(DumpFormats, AddressBesideAByteCountIsAllowed) {
  TmpDir t;
  Job j;
  // %_ax takes no data, so the count of 2 belongs to %04x alone; the second repetition prints
  // address 2.
  j.formats = {"2/2 \"%_ax=%04x \""};
  j.files = {t.Write("f", "abcd")};
  EXPECT_EQ(Dump(j).out, "0=6261 2=6463");
}

TEST(DumpFormats, NothingToShowWithoutData) {
  TmpDir t;
  Job j;
  j.formats = {"\"text\""};
  j.files = {t.Write("f", "abcd")};
  auto r = Dump(j);
  EXPECT_EQ(r.status, 0);
  // A format that takes no bytes prints nothing, not even its literal text.
  EXPECT_EQ(r.out, "");
}

}  // namespace
