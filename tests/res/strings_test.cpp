/*
 * Checks the program's string table from three sides: the exact text of its own strings, the
 * presence of the standard ones, and the lookup itself. LoadStringResource turns an id into text
 * or nullptr, ResourceSubString cuts one field out of that text, and StringTable exposes the rows
 * for a walk over the whole table. The tests share no state beyond the constant list of expected
 * strings, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "res/resource.h"
#include "res/winres.h"

namespace {

// pszText is the whole resource, with the newline between prompt and tip included, so a change to
// either half fails the comparison.
struct ExpectedString {
    UINT nID;
    const char* pszText;
};

// The program's own strings are part of its contract with the user: checked word for word.
constexpr ExpectedString g_arrProgramStrings[] = {
    {32771, "Play a video file\nPlay"},
    {32772, "Stop a video file\nStop"},
    {32773, "Next Frame\nNext"},
    {32774, "Previous frame\nPrevious"},
    {32775, "Play a video file\nPlay"},
    {32776, "Stop a video file\nStop"},
    {32777, "Previous Frame\nPrevious"},
    {32778, "Next Frame\nNext"},
    {32779, "Repeat a video file\nRepeat"},
    {32780, "Show or hide the video toolbar\nToggle Video ToolBar"},
    {32782, "Image gray scale"},
    {32783, "Image invert"},
    {32788, "3x3 Image dilation"},
    {32789, "3x3 Image erosion"},
    {32790, "3x3 Image median"},
    {32791, "Video frame rate control"},
    {57344, "Mendora"},
    {57345, "Ready"},
    {57600, "Create a new document\nNew"},
    {57601, "Open a video file\nOpen"},
    {57603, "Save the video file\nSave"},
    {57616, "Open this video file"},
    {57640, "Repeat a video file\nRepeat"},
    {57665, "Quit the application\nExit"},
    {59392, "Show or hide the toolbar\nToggle ToolBar"},
    {59393, "Show or hide the status bar\nToggle StatusBar"},
};

TEST(StringTable, ProgramStringsAreExact)
{
    for (const auto& expected : g_arrProgramStrings) {
        const char* pszText = LoadStringResource(expected.nID);
        // ASSERT stops the test here, because EXPECT_STREQ would report a null only as a text
        // mismatch; wrong wording lets the loop go on to the other strings.
        ASSERT_NE(pszText, nullptr) << expected.nID;
        EXPECT_STREQ(pszText, expected.pszText) << expected.nID;
    }
}

TEST(StringTable, DocumentTemplateHasItsSevenFields)
{
    const char* pszTemplate = LoadStringResource(IDR_MAINFRAME);
    ASSERT_NE(pszTemplate, nullptr);
    const std::string strTemplate(pszTemplate);
    // Six separators make seven fields, which are the indexes 0 to 6 read below.
    EXPECT_EQ(std::count(strTemplate.begin(), strTemplate.end(), '\n'), 6);

    const std::string_view svTitle = ResourceSubString(pszTemplate, 0);
    EXPECT_TRUE(svTitle.starts_with("Mendora 1.0"));
    EXPECT_GT(svTitle.size(), std::string_view("Mendora 1.0").size()) << "the title carries a credit line";
    // Fields 1, 3 and 4 are empty but must keep their separators, or the later fields would move
    // to lower indexes.
    EXPECT_EQ(ResourceSubString(pszTemplate, 1), "");
    EXPECT_EQ(ResourceSubString(pszTemplate, 2), "Mendo");
    EXPECT_EQ(ResourceSubString(pszTemplate, 3), "");
    EXPECT_EQ(ResourceSubString(pszTemplate, 4), "");
    EXPECT_EQ(ResourceSubString(pszTemplate, 5), "Mendo.Document");
    EXPECT_EQ(ResourceSubString(pszTemplate, 6), "Mendo.Document");
}

// The framework's standard strings exist for every number the program carries, in our wording.
TEST(StringTable, StandardStringsArePresent)
{
    // Each pair is a first and last id, both included: {57600, 57600} is one string, {57641,
    // 57644} is four.
    const UINT arrRanges[][2] = {{57600, 57600}, {57602, 57602}, {57604, 57604}, {57617, 57637}, {57641, 57644},
                                 {57653, 57653}, {57664, 57665}, {57680, 57681}, {59136, 59141}, {61184, 61190},
                                 {61202, 61203}};
    for (const auto& range : arrRanges)
        for (UINT nID = range[0]; nID <= range[1]; ++nID) {
            const char* pszText = LoadStringResource(nID);
            ASSERT_NE(pszText, nullptr) << nID;
            // An entry with empty text would pass the null check, so the first character is
            // checked as well.
            EXPECT_NE(*pszText, '\0') << nID;
        }
    // The About prompt says what the command shows.
    const std::string_view svAbout = ResourceSubString(LoadStringResource(ID_APP_ABOUT), 0);
    EXPECT_NE(svAbout.find("information"), std::string_view::npos);
    EXPECT_NE(svAbout.find("version"), std::string_view::npos);
    EXPECT_EQ(ResourceSubString(LoadStringResource(ID_APP_ABOUT), 1), "About");
}

TEST(StringTable, LookupFindsEveryEntryAndNothingElse)
{
    const auto table = StringTable();
    ASSERT_FALSE(table.empty());
    for (std::size_t n = 0; n < table.size(); ++n) {
        // On two char pointers EXPECT_EQ compares addresses, not text.
        EXPECT_EQ(LoadStringResource(table[n].nID), table[n].pszText);
        if (n > 0) {
            // Strictly ascending order also rules out duplicate ids.
            EXPECT_LT(table[n - 1].nID, table[n].nID);
        }
    }
    // These ids lie beside or between used ones: 32770 is just below 32771, 32781 falls between
    // 32780 and 32782, and 57346 follows 57345.
    for (UINT nID : {0u, 1u, 127u, 129u, 32770u, 32781u, 32792u, 57346u, 65535u})
        EXPECT_EQ(LoadStringResource(nID), nullptr) << nID;
}

TEST(ResourceSubString, SplitsFields)
{
    EXPECT_EQ(ResourceSubString("Prompt\nTip", 0), "Prompt");
    EXPECT_EQ(ResourceSubString("Prompt\nTip", 1), "Tip");
    EXPECT_EQ(ResourceSubString("Prompt only", 0), "Prompt only");
    // A field past the last one is empty, so a string without a tip needs no special handling by
    // the caller.
    EXPECT_EQ(ResourceSubString("Prompt only", 1), "");
    // Neighbouring separators enclose an empty field: "a\n\nc" splits into "a", "" and "c".
    EXPECT_EQ(ResourceSubString("a\n\nc", 1), "");
    EXPECT_EQ(ResourceSubString("a\n\nc", 2), "c");
    EXPECT_EQ(ResourceSubString("a|b", 1, '|'), "b");
    EXPECT_EQ(ResourceSubString(nullptr, 0), "");
    EXPECT_EQ(ResourceSubString("a", -1), "");
}

} // namespace
