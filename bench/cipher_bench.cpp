// The cipher wrapper against OpenSSL 3 on the same data: AES-128-ECB and SM4
// encryption of a file's bytes, beside `openssl enc` both with its default
// code and with OPENSSL_ia32cap=0 (no AES instructions, the fair peer of
// table-driven code). Usage: cipher_bench [MB, default 100]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_time.h"
#include "libcrypt/cipher.h"

namespace {

double run_cmd(const std::string &cmd) {
  return bench::best_of([&] {
    if (system(cmd.c_str()) != 0) {
      fprintf(stderr, "cipher_bench: %s failed\n", cmd.c_str());
      exit(1);
    }
  });
}

}  // namespace

int main(int argc, char **argv) {
  size_t mb = argc > 1 ? strtoul(argv[1], nullptr, 10) : 100;
  std::vector<unsigned char> data(mb << 20);
  std::mt19937 gen(1);
  for (auto &b : data) b = (unsigned char)gen();
  char tmpl[] = "/var/tmp/qxcipher.XXXXXX";
  int fd = mkstemp(tmpl);
  if (write(fd, data.data(), data.size()) != (ssize_t)data.size()) return 1;
  close(fd);
  std::string path = tmpl;
  const char *key = "000102030405060708090a0b0c0d0e0f";
  printf("ECB encryption of %zu MB, best of 3 (ratio: qxsh / openssl)\n", mb);
  const struct {
    const char *ours, *theirs;
  } rows[] = {{"aes_128_ecb", "aes-128-ecb"}, {"sm4", "sm4-ecb"}};
  for (auto &r : rows) {
    cipher_ctx_t *c = cipher_init_by_name(r.ours);
    cipher_set_key(c, "0123456789abcdef");
    std::vector<unsigned char> out(data.size());
    double q = bench::best_of([&] { cipher_encrypt(c, data.data(), out.data(), data.size()); });
    cipher_free(c);
    std::string cmd = std::string("openssl enc -") + r.theirs + " -nopad -K " + key + " -in " + path + " -out /dev/null";
    double plain = run_cmd("OPENSSL_ia32cap=0 " + cmd);
    double fast = run_cmd(cmd);
    printf("%-12s qxsh %7.3f s   openssl (no AES-NI) %7.3f s  ratio %.2f   openssl default %7.3f s  ratio %.2f\n",
           r.ours, q, plain, q / plain, fast, q / fast);
  }
  unlink(path.c_str());
  return 0;
}
