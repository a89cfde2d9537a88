// Digests, the dictionary and the ring queue against their usual peers: MD5
// and SM3 of a file against md5sum and openssl dgst -sm3, CRC-32 against
// zlib's crc32, dictionary insert and lookup of 1M keys against
// std::unordered_map, and 10M small blocks through the ring queue.
// Usage: digest_bench [MB of the digest file, default 1024]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <zlib.h>

#include "bench_time.h"
#include "libpal/hash/crc.h"
#include "libpal/hash/md5.h"
#include "libpal/hash/sm3.h"
#include "libpal/memory/rbuf.h"
#include "libpal/utils/dict.h"

namespace {

// The ratio is our time over the peer's, so a value below 1.00 means ours took less time: 0.5 s
// against 1.0 s prints 0.50.
void row(const char *what, double ours, double peer, const char *peer_name) {
  printf("%-34s qxsh %8.3f s   %-22s %8.3f s   ratio %.2f\n", what, ours, peer_name, peer, ours / peer);
}

// A non-zero status ends the whole benchmark, because the time of a failed command would otherwise
// enter the ratio like a real result.
void run_cmd(const std::string &cmd) {
  if (system(cmd.c_str()) != 0) {
    fprintf(stderr, "digest_bench: %s failed\n", cmd.c_str());
    exit(1);
  }
}

}  // namespace

int main(int argc, char **argv) {
  size_t mb = argc > 1 ? strtoul(argv[1], nullptr, 10) : 1024;
  char tmpl[] = "/var/tmp/qxdigest.XXXXXX";
  int fd = mkstemp(tmpl);
  std::string path = tmpl;
  // One random 1 MiB block is written mb times, so memory use stays the same whatever the file
  // size.
  std::vector<unsigned char> block(1 << 20);
  std::mt19937 gen(1);
  for (auto &b : block) b = (unsigned char)gen();
  for (size_t i = 0; i < mb; i++)
    if (write(fd, block.data(), block.size()) != (ssize_t)block.size()) return 1;
  close(fd);
  printf("digests over %zu MB (file in the page cache), best of 3\n", mb);

  uint8_t d[16];
  // Our side runs inside this process, while the peer's time also holds the start of a shell and
  // of the md5sum process.
  row("MD5 of the file", bench::best_of([&] { md5_file(path.c_str(), d); }),
      bench::best_of([&] { run_cmd("md5sum " + path + " >/dev/null"); }), "md5sum");
  row("SM3 of the file", bench::best_of([&] {
        sm3_ctx_t c;
        sm3_init(&c);
        FILE *f = fopen(path.c_str(), "rb");
        std::vector<unsigned char> buf(2 << 20);
        // n is the count really read, so a short last chunk is hashed with its own length; a count
        // of 0 ends the loop.
        for (size_t n; (n = fread(buf.data(), 1, buf.size(), f)) > 0;) sm3_update(&c, buf.data(), n);
        fclose(f);
        uint8_t o[32];
        sm3_final(&c, o);
      }),
      bench::best_of([&] { run_cmd("openssl dgst -sm3 " + path + " >/dev/null"); }), "openssl dgst -sm3");
  // Writes to a volatile must be carried out, which keeps the compiler from dropping work whose
  // result nobody reads.
  volatile uint32_t sink = 0;
  row("CRC-32 of the file", bench::best_of([&] {
        uint32_t c;
        crc32_file(path.c_str(), &c);
        sink = c;
      }),
      bench::best_of([&] {
        FILE *f = fopen(path.c_str(), "rb");
        std::vector<unsigned char> buf(2 << 20);
        // With a null buffer zlib returns its starting value; each later call continues from the
        // checksum so far, so the chunks add up to the CRC of the whole file.
        uLong c = crc32(0, nullptr, 0);
        for (size_t n; (n = fread(buf.data(), 1, buf.size(), f)) > 0;) c = crc32(c, buf.data(), (uInt)n);
        fclose(f);
        sink = (uint32_t)c;
      }),
      "zlib crc32");
  unlink(path.c_str());

  constexpr int kKeys = 1000000;
  std::vector<std::string> keys(kKeys);
  // The index at the end keeps the keys distinct even when gen() repeats a number, so each
  // container really ends up with 1,000,000 entries.
  for (int i = 0; i < kKeys; i++) keys[i] = "key:" + std::to_string(gen()) + ":" + std::to_string(i);
  double dict_s = bench::best_of([&] {
    dict_t *dc = dict_init(DICT_COPY_KEY);
    // The value is the address of a key string, which is never null, so a non-null result below
    // counts as a hit. Creation and dict_exit lie inside the timed work, as construction and
    // destruction of the map do on the other side.
    for (int i = 0; i < kKeys; i++) dict_set(dc, keys[i].c_str(), &keys[i]);
    size_t hits = 0;
    for (int i = 0; i < kKeys; i++) hits += dict_get(dc, keys[i].c_str(), nullptr) != nullptr;
    sink = (uint32_t)hits;
    dict_exit(dc);
  });
  double map_t = bench::best_of([&] {
    std::unordered_map<std::string, void *> m;
    for (int i = 0; i < kKeys; i++) m[keys[i]] = &keys[i];
    size_t hits = 0;
    for (int i = 0; i < kKeys; i++) hits += m.find(keys[i]) != m.end();
    sink = (uint32_t)hits;
  });
  row("dictionary: 1M inserts + lookups", dict_s, map_t, "std::unordered_map");

  rbuf_t *rb = rbuf_init(1 << 20, 64);
  char msg[32] = "a small block of text", out[64];
  double ring_t = bench::best_of([&] {
    // Each push is followed at once by its pop, so the run measures the cost of a round trip and
    // not of a filling queue.
    for (int i = 0; i < 10000000; i++) {
      rbuf_write(rb, msg, 20);
      rbuf_read_block(rb, out, sizeof out);
    }
  });
  rbuf_exit(rb);
  // Seconds for 10,000,000 blocks become nanoseconds per block by ring_t / 1e7 * 1e9, which is
  // ring_t * 100: 0.25 s gives 25 ns.
  printf("%-34s qxsh %8.3f s   (%.0f ns a block)\n", "ring: 10M push+pop of 20 bytes", ring_t, ring_t * 100);
  return 0;
}
