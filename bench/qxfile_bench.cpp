// Speed of qxfile streams against C stdio on the same files: a stream copy of
// a 200 MB file and a line-by-line read of one million lines, with the time
// ratio of each pair printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_ratio.h"
#include "libpal/vfile/qxfile.h"

namespace {

// 209,715,200 bytes, or 3200 chunks of 64 KiB. It has to stay a multiple of kChunk, because
// make_files writes whole chunks and the copies compare their total with this number.
constexpr size_t kCopyBytes = 200u << 20;
constexpr size_t kLines = 1000000;
constexpr size_t kChunk = 64 << 10;  // what a copying applet asks per call

// Filled by make_files; an empty g_dir tells main that the set-up never ran.
std::string g_dir, g_big, g_lines, g_out;

void make_files() {
  // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char tmpl[] = "/var/tmp/qxbench.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) abort();
  g_dir = tmpl;
  g_big = g_dir + "/big", g_lines = g_dir + "/lines", g_out = g_dir + "/out";
  std::mt19937 gen(1);
  FILE *f = fopen(g_big.c_str(), "wb");
  std::vector<uint32_t> block(kChunk / 4);
  for (size_t done = 0; done < kCopyBytes; done += kChunk) {
    // Every chunk gets fresh random words, 16384 of them, so the file does not repeat one block.
    for (auto &w : block) w = gen();
    fwrite(block.data(), 1, kChunk, f);
  }
  fclose(f);
  f = fopen(g_lines.c_str(), "wb");
  std::string line;
  for (size_t i = 0; i < kLines; i++) {
    // The filler is a letter and never a newline, so the file holds exactly kLines lines. The
    // longest takes 80 bytes with its newline, so a 4096-byte fgets buffer always holds a whole
    // line.
    line.assign(8 + gen() % 72, 'a' + (char)(i % 26));  // 8..79 bytes, about 44 on average
    line += '\n';
    fwrite(line.data(), 1, line.size(), f);
  }
  fclose(f);
}

void QxFile_Copy(benchmark::State &st) {
  std::vector<char> buf(kChunk);
  for (auto _ : st) {
    // Opening and closing are part of each iteration's time, and mode "wb" starts the output from
    // empty each time.
    qxfile_t *in = qx_fopen(g_big.c_str(), "rb");
    qxfile_t *out = qx_fopen(g_out.c_str(), "wb");
    size_t n, total = 0;
    while ((n = qx_fread(buf.data(), 1, buf.size(), in)) > 0) total += qx_fwrite(buf.data(), 1, n, out);
    qx_fclose(in);
    // total counts the bytes written, not read, so a short write shows up here as well. The close
    // stands first in the condition, so the output is closed whatever the total is.
    if (qx_fclose(out) != 0 || total != kCopyBytes) st.SkipWithError("copy failed");
  }
  st.SetBytesProcessed((int64_t)(st.iterations() * kCopyBytes));
}

// Uses the same files, chunk size and checks as QxFile_Copy, so only the library differs.
void Stdio_Copy(benchmark::State &st) {
  std::vector<char> buf(kChunk);
  for (auto _ : st) {
    FILE *in = fopen(g_big.c_str(), "rb");
    FILE *out = fopen(g_out.c_str(), "wb");
    size_t n, total = 0;
    while ((n = fread(buf.data(), 1, buf.size(), in)) > 0) total += fwrite(buf.data(), 1, n, out);
    fclose(in);
    // fclose writes out what is still buffered, so a write error may appear only here.
    if (fclose(out) != 0 || total != kCopyBytes) st.SkipWithError("copy failed");
  }
  st.SetBytesProcessed((int64_t)(st.iterations() * kCopyBytes));
}

// Counts the lines of the line file once per iteration: open, next line
// (false at the end) and close are one library's calls.
template <class Open, class Next, class Close>
void count_lines(benchmark::State &st, Open open, Next next, Close close) {
  for (auto _ : st) {
    auto *in = open(g_lines.c_str());
    size_t count = 0;
    while (next(in)) count++;
    close(in);
    // A wrong count marks the run as failed, so that a reader that splits or loses lines can't
    // pass as a fast one.
    if (count != kLines) st.SkipWithError("line count");
  }
  st.SetItemsProcessed((int64_t)(st.iterations() * kLines));
}

// These two fix the mode, so that count_lines can open either kind of stream from a path alone.
qxfile_t *qx_open_read(const char *path) { return qx_fopen(path, "rb"); }
FILE *stdio_open_read(const char *path) { return fopen(path, "rb"); }

void QxFile_Getline(benchmark::State &st) {
  // The buffer lives across all iterations and is freed once at the end, so its growth is hardly
  // part of the measure.
  char *line = nullptr;
  size_t cap = 0;
  count_lines(st, qx_open_read, [&](qxfile_t *in) { return qx_getline(&line, &cap, in) > 0; }, qx_fclose);
  free(line);
}

void QxFile_Fgets(benchmark::State &st) {
  char line[4096];
  count_lines(st, qx_open_read, [&](qxfile_t *in) { return qx_fgets(line, sizeof line, in) != nullptr; }, qx_fclose);
}

void Stdio_Getline(benchmark::State &st) {
  char *line = nullptr;
  size_t cap = 0;
  // getline returns -1 at the end of the file, while even an empty line counts its newline as 1,
  // so the test above 0 stops only at the end or on an error.
  count_lines(st, stdio_open_read, [&](FILE *in) { return getline(&line, &cap, in) > 0; }, fclose);
  free(line);
}

void Stdio_Fgets(benchmark::State &st) {
  char line[4096];
  count_lines(st, stdio_open_read, [&](FILE *in) { return fgets(line, sizeof line, in) != nullptr; }, fclose);
}

// A fixed iteration count becomes part of the reported name, as in "QxFile_Copy/iterations:5". The
// pairs in main must spell it the same way; ratio_main silently leaves out a pair it can't find.
BENCHMARK(QxFile_Copy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Stdio_Copy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(QxFile_Getline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Stdio_Getline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(QxFile_Fgets)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Stdio_Fgets)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
  int rc = bench::ratio_main(argc, argv,
                             {{"QxFile_Copy/iterations:5", "Stdio_Copy/iterations:5"},
                              {"QxFile_Getline/iterations:5", "Stdio_Getline/iterations:5"},
                              {"QxFile_Fgets/iterations:5", "Stdio_Fgets/iterations:5"}},
                             "qxfile", [] {
                               // Runs after the options are read and before the first benchmark,
                               // so the library is ready and the files exist when the timing
                               // starts.
                               qxfile_init();
                               qxfile_set_rw_bsize(2u << 20);  // the block size the program sets at start-up
                               make_files();
                             });
  // An unknown option makes ratio_main return before the set-up; then there is no directory to
  // remove and qxfile_init has not been called either.
  if (g_dir.empty()) return rc;  // stopped before the set-up
  std::string rm = "rm -rf '" + g_dir + "'";
  if (system(rm.c_str()) != 0) return 1;
  qxfile_exit();
  return rc;
}
