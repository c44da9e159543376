/*
 * Checks the scripted replacement for user dialogs: while it exists, calls through ui(),
 * show_error() and show_info() reach it, take queued answers and are recorded, and its destruction
 * hands control back to the interaction before it.
 */
#include "shell/user_interaction.h"

#include <gtest/gtest.h>

using namespace ostrivan;

TEST(ScriptedUserInteraction, RecordsAndAnswersInOrder)
{
    ScriptedUserInteraction script;
    script.answer_yes_no(true);
    script.answer_path(QString("/tmp/out"));

    show_error("File Error", "Error: Specified file not found.");
    EXPECT_TRUE(ui().ask_yes_no("Save", "Save this study?"));
    EXPECT_EQ(ui().choose_folder("Select Folder to Save Report(s)", "/home").value(), "/tmp/out");
    // Nothing scripted: the cautious answer.
    EXPECT_FALSE(ui().ask_yes_no("Save", "Again?"));
    EXPECT_EQ(ui().ask_yes_no_cancel("Save", "Save?"), Answer::Cancel);
    EXPECT_FALSE(ui().open_file("Open", "/", "*").has_value());

    // Six calls give six records, of which one is a box. Index 2 is the folder question, after the
    // error and the first yes/no question, and its text is the starting folder.
    ASSERT_EQ(script.records().size(), 6u);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].title, "File Error");
    EXPECT_EQ(script.messages()[0].message_kind, MessageKind::Error);
    EXPECT_EQ(script.records()[2].text, "/home");
}

TEST(ScriptedUserInteraction, RestoresThePreviousInteraction)
{
    ScriptedUserInteraction outer;
    {
        ScriptedUserInteraction inner;
        show_info("Inner", "x");
        EXPECT_EQ(inner.messages().size(), 1u);
    }
    show_info("Outer", "y");
    ASSERT_EQ(outer.messages().size(), 1u);
    EXPECT_EQ(outer.messages()[0].title, "Outer");
}
