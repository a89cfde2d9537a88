// Aliases: the bucket of a name, the built-in aliases in bucket order, the
// definitions and removals of alias and unalias, and one-step expansion.
#include "libsh/libsh_alias.h"
#include "sh_fixture.h"

using std::string;

// (first byte * 16 + the sum of all bytes) mod 39, worked by hand.
TEST(AliasBucket, Formula) {
  EXPECT_EQ(alias_bucket("e"), 1u);    // 101 * 17 = 1717
  EXPECT_EQ(alias_bucket("s"), 5u);    // 115 * 17 = 1955
  EXPECT_EQ(alias_bucket("sc"), 26u);  // 1840 + 115 + 99 = 2054
  EXPECT_EQ(alias_bucket("\xff"), (255u * 17u) % 39u);  // bytes are unsigned
}

const char kDefaults[] =
    "e='exit'\ns='show'\nc='call'\nq='quit'\na='alias'\nsc='show config'\nsd='show dvar'\n"
    "si='show info'\nsl='show llog'\nsm='show memory'\n";

TEST_F(ShellTest, BuiltinAliasesListInBucketOrder) {
  EXPECT_EQ(run("alias"), 0);
  EXPECT_EQ(out(), Z(kDefaults));
}

TEST_F(ShellTest, DefineReplaceAndPrint) {
  EXPECT_EQ(run("alias ll=\"echo a b\" x=y"), 0);
  EXPECT_EQ(out(), Z(""));
  EXPECT_EQ(run("alias ll x"), 0);
  EXPECT_EQ(out(), Z("ll='echo a b'\nx='y'\n"));
  // A new value keeps the old place; new names go to their buckets: x to 12, ll to 33.
  EXPECT_EQ(run("alias e=echo;alias"), 0);
  EXPECT_EQ(out(), Z("") + Z("e='echo'\ns='show'\nc='call'\nq='quit'\na='alias'\nx='y'\nsc='show config'\n"
                             "sd='show dvar'\nsi='show info'\nll='echo a b'\nsl='show llog'\nsm='show memory'\n"));
  alias_set("q", "it's");  // a line cannot hold a lone quote
  EXPECT_EQ(run("alias q"), 0);
  EXPECT_EQ(out(), Z("q='it'\\''s'\n"));
  EXPECT_EQ(run("alias empty=;alias empty"), 0);
  EXPECT_STREQ(alias_get("empty"), "");
}

TEST_F(ShellTest, NotFoundAndNoDefinition) {
  EXPECT_EQ(run("alias =x"), 1);
  EXPECT_EQ(out(), Z("=x not found\n"));
  EXPECT_EQ(run("alias nos e =a=b"), 1);  // the later arguments are still handled
  EXPECT_EQ(out(), Z("nos not found\ne='exit'\n"));
  EXPECT_STREQ(alias_get("=a"), "b");  // the first "=" after the first character
  EXPECT_EQ(run("alias -h"), 0);
  EXPECT_EQ(out(), Z(""));
}

TEST_F(ShellTest, Unalias) {
  EXPECT_EQ(run("unalias e nos s"), 1);
  EXPECT_EQ(out(), Z("nos not found\n"));
  EXPECT_EQ(alias_get("e"), nullptr);
  EXPECT_EQ(alias_get("s"), nullptr);
  EXPECT_EQ(run("unalias -h e"), 0);
  EXPECT_EQ(out(), Z(""));
  EXPECT_EQ(run("unalias -a;alias"), 0);
  EXPECT_EQ(out(), Z("") + Z(""));
  EXPECT_EQ(alias_get("c"), nullptr);
}

TEST_F(ShellTest, ExpansionHappensOnce) {
  EXPECT_EQ(run("alias foo=bar bar=echo;foo x"), -12);  // "bar x" is not looked up again
  EXPECT_EQ(out(), Z("") + Z("command not found: [bar]\nType `help` to learn how to use prompt\n"));
  EXPECT_EQ(run("alias echo=\"echo [x]\";echo hi"), 0);
  EXPECT_EQ(out(), Z("") + Z("[x] hi\n"));
  EXPECT_EQ(run("sc"), -12);
  EXPECT_EQ(out(), Z("error: The show variable 'config' does not exist\n"));
}

TEST_F(ShellTest, ChainsKeepDefinitionOrder) {
  // "cg" and "ab" share bucket 31 (1683 + 103, 1649 + 98); "bd" is in 11, "ac" in 32.
  ASSERT_EQ(alias_bucket("cg"), 31u);
  ASSERT_EQ(alias_bucket("ab"), 31u);
  EXPECT_EQ(run("unalias -a;alias ac=4 cg=1 bd=2 ab=3;alias"), 0);
  EXPECT_EQ(out(), Z("") + Z("") + Z("bd='2'\ncg='1'\nab='3'\nac='4'\n"));
}
