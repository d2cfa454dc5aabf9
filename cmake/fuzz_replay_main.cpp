// Drives a fuzz entry point without libFuzzer, so that every ordinary build
// (normal, sanitizers) runs a short, reproducible pass over it:
//
//   <target>_replay [--runs N] [--seed S] [--max-len L] [file-or-folder ...]
//
// Each file named (or found directly in a folder named) is fed as it is;
// then N further inputs come from a generator seeded with S: random bytes of
// random length, and corpus inputs with bytes flipped, inserted, removed or
// the tail cut. The same arguments always give the same inputs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Input = std::vector<uint8_t>;

bool ReadFile(const std::filesystem::path& path, Input& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void Run(const Input& input) {
  // A copy of exactly the input's size, so a read past the end is caught.
  auto* copy = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
  if (!input.empty()) std::memcpy(copy, input.data(), input.size());
  LLVMFuzzerTestOneInput(copy, input.size());
  std::free(copy);
}

Input Mutate(Input input, std::mt19937_64& rng, size_t max_len) {
  const unsigned edits = 1 + rng() % 8;
  for (unsigned i = 0; i < edits; ++i) {
    switch (rng() % 4) {
      case 0:  // flip a bit
        if (!input.empty()) input[rng() % input.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:  // insert a byte
        if (input.size() < max_len) input.insert(input.begin() + long(rng() % (input.size() + 1)), uint8_t(rng()));
        break;
      case 2:  // remove a byte
        if (!input.empty()) input.erase(input.begin() + long(rng() % input.size()));
        break;
      default:  // cut the tail
        if (!input.empty()) input.resize(rng() % input.size());
        break;
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long runs = 3000;
  unsigned long long seed = 1;
  size_t max_len = 4096;
  std::vector<Input> corpus;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto number = [&](const char* what) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a number\n", what);
        std::exit(2);
      }
      return std::strtoull(argv[++i], nullptr, 0);
    };
    if (arg == "--runs") {
      runs = number("--runs");
    } else if (arg == "--seed") {
      seed = number("--seed");
    } else if (arg == "--max-len") {
      max_len = number("--max-len");
    } else {
      std::error_code ec;
      std::vector<std::filesystem::path> files;
      if (std::filesystem::is_directory(arg, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(arg, ec))
          if (entry.is_regular_file()) files.push_back(entry.path());
      } else {
        files.emplace_back(arg);
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        Input input;
        if (!ReadFile(file, input)) {
          std::fprintf(stderr, "cannot read %s\n", file.c_str());
          return 2;
        }
        corpus.push_back(std::move(input));
      }
    }
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  for (const auto& input : corpus) Run(input);
  std::mt19937_64 rng(seed);
  for (unsigned long n = 0; n < runs; ++n) {
    if (!corpus.empty() && rng() % 4 != 0) {
      Run(Mutate(corpus[rng() % corpus.size()], rng, max_len));
    } else {
      Input input(rng() % (max_len + 1));
      for (auto& byte : input) byte = uint8_t(rng());
      Run(input);
    }
  }
  std::printf("replayed %zu corpus inputs and %lu generated inputs (seed %llu)\n",
              corpus.size(), runs, seed);
  return 0;
}
