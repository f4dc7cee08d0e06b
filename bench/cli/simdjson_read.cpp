// Reads and parses one JSON file with simdjson's DOM parser; prints the number of
// elements of its top-level array. The baseline of `stowpad list` in bench/cli.
#include <simdjson.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.load(argv[1]).get(root) != simdjson::SUCCESS) return 1;
  simdjson::dom::array records;
  if (root.get_array().get(records) != simdjson::SUCCESS) return 1;
  std::printf("%zu\n", records.size());
  return 0;
}
