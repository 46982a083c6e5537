// The readings the README and the program's manual page give as examples
// ("raw 512 is 2.50", "320.00 (raw 65535)") are the ones the window shows:
// raw × 5 / 1023 volts, rounded to three significant digits and shown with
// two decimals, worked out here with printf's own rounding.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string Shown(int raw) {
  char significant[32], shown[32];
  std::snprintf(significant, sizeof significant, "%.3g", raw * 5.0 / 1023);
  std::snprintf(shown, sizeof shown, "%.2f", std::strtod(significant, nullptr));
  return shown;
}

std::string TextOf(const char* path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  // One line, so that an example broken over two lines is found.
  return std::regex_replace(text.str(), std::regex(R"(\s+)"), " ");
}

class DocsReadings : public testing::TestWithParam<const char*> {};

TEST_P(DocsReadings, AreTheOnesShown) {
  const std::string text = TextOf(GetParam());
  ASSERT_FALSE(text.empty()) << GetParam();
  // "raw N is X", "raw N (… V) shows X", "raw N (X V)", and "X (raw N)".
  const std::regex rawFirst(R"(raw (\d+)(?: \([^)]*\))? (?:is|shows) (\d+\.\d\d)\b|raw (\d+) \((\d+\.\d\d) V\))");
  const std::regex textFirst(R"((\d+\.\d\d) \(raw (\d+)\))");
  int examples = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), rawFirst), end; it != end; ++it, ++examples) {
    const bool verb = (*it)[1].matched;
    const int raw = std::stoi((*it)[verb ? 1 : 3]);
    EXPECT_EQ((*it)[verb ? 2 : 4].str(), Shown(raw)) << it->str();
  }
  for (std::sregex_iterator it(text.begin(), text.end(), textFirst), end; it != end; ++it, ++examples)
    EXPECT_EQ((*it)[1].str(), Shown(std::stoi((*it)[2]))) << it->str();
  EXPECT_GE(examples, 2) << "the examples of readings were not found";
}

INSTANTIATE_TEST_SUITE_P(Pages, DocsReadings, testing::Values(README_PAGE, PROGRAM_MANUAL_PAGE),
                         [](const auto& info) { return info.index == 0 ? "readme" : "manual"; });

}  // namespace
