// MDI child activation inside the foreground window: every window of the
// chain whose parent is an MDI client is acted on, by posted messages only.
#include "engine_fixture.h"
#include "platform/core/core.h"

namespace {

// A frame in front with an MDI client, one child document in it and an edit
// control in the document; a second control beside the edit.
class MdiTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        frame = Add({100, 100, 700, 600}, "frame", "MdiFrame");
        client = AddChild(frame, {110, 130, 690, 590}, "MDIClient");
        doc = AddChild(client, {120, 140, 480, 460}, "MdiDoc");
        edit = AddChild(doc, {130, 170, 400, 300}, "Edit", 1);
        button = AddChild(doc, {130, 320, 400, 400}, "Button", 2);
        Desk().SetForeground(frame);
        cfg.MDIActivate = 1;
        cfg.waveflag = 1;
        std::strcpy(cfg.wave, "/tmp/none.wav");
        cfg.beep = 1;
        Desk().ClearLog();
    }
    std::vector<sim::Event> Posted() { return Desk().Log(sim::Event::Posted); }

  public:
    HWND frame = nullptr, client = nullptr, doc = nullptr, edit = nullptr, button = nullptr;
};

TEST_F(MdiTest, AControlInsideAChildActivatesTheChildItself) {
    MoveTick(200, 200);
    std::vector<sim::Event> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, doc) << "to the MDI child, not to the edit control";
    EXPECT_EQ(posted[0].msg, (UINT)WM_CHILDACTIVATE);
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].lParam, 0);
    EXPECT_EQ(lastMdi, edit);
    EXPECT_TRUE(Foregrounds().empty());
    EXPECT_EQ(Count(sim::Event::Mci), 0u);
    EXPECT_EQ(Count(sim::Event::Beep), 0u);
}

TEST_F(MdiTest, AnotherControlOfTheSameChildActivatesItAgain) {
    MoveTick(200, 200);
    MoveTick(200, 350);
    EXPECT_EQ(Posted().size(), 2u);
    EXPECT_EQ(lastMdi, button);
}

TEST_F(MdiTest, ReturningToTheSameControlPostsNothing) {
    MoveTick(200, 200);
    MoveTick(105, 110);  // the frame itself: a top-level window, not examined
    EXPECT_EQ(lastMdi, edit);
    MoveTick(210, 210);
    EXPECT_EQ(Posted().size(), 1u);
}

TEST_F(MdiTest, NothingWhenTheSettingIsOff) {
    cfg.MDIActivate = 0;
    lastMdi = frame;
    MoveTick(200, 200);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(lastMdi, frame);
}

TEST_F(MdiTest, ADialogButtonIsRememberedButNothingIsPosted) {
    HWND dlg = Add({150, 150, 450, 450}, "dialog", "#32770", WS_VISIBLE | WS_POPUP);
    HWND ok = AddChild(dlg, {200, 380, 300, 420}, "Button", IDOK);
    Desk().SetForeground(dlg);
    MoveTick(250, 400);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(lastMdi, ok);
}

TEST_F(MdiTest, OnlyAClientOfExactlyThatClassMakesAnMdiChild) {
    for (const char* cls : {"MDIClientX", "mdiclient", "MDIClien"}) {
        SCOPED_TRACE(cls);
        HWND lookalike = AddChild(frame, {410, 130, 690, 590}, cls);
        AddChild(lookalike, {420, 140, 680, 580}, "MdiDoc");
        Desk().ClearLog();
        MoveTick(500, 200);
        EXPECT_TRUE(Posted().empty());
        Desk().Close(lookalike);
    }
}

TEST_F(MdiTest, NestedFramesActOnEveryLevelInnermostFirst) {
    HWND innerClient = AddChild(doc, {130, 170, 470, 450}, "MDIClient");
    HWND innerDoc = AddChild(innerClient, {140, 180, 460, 440}, "MdiDoc");
    HWND innerEdit = AddChild(innerDoc, {150, 190, 450, 430}, "Edit", 1);
    MoveTick(300, 300);
    ASSERT_EQ(lastMdi, innerEdit);
    std::vector<sim::Event> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].hwnd, innerDoc);
    EXPECT_EQ(posted[1].hwnd, doc);
}

TEST_F(MdiTest, AnotherProgramsChildInTheMarginIsActedOnToo) {
    cfg.EsSize = 10;
    HWND other = Add({705, 100, 1000, 600}, "other", "MdiFrame");
    HWND otherClient = AddChild(other, {705, 100, 1000, 600}, "MDIClient");
    HWND otherDoc = AddChild(otherClient, {705, 100, 900, 400}, "MdiDoc");
    Desk().SetForeground(frame);
    MoveTick(706, 200);  // in the frame's margin, over the other program's child
    std::vector<sim::Event> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, otherDoc);
    EXPECT_TRUE(Foregrounds().empty());
}

// Two programs naming each other as owner (as X clients may, each transient
// for the other) must not send the walk up the chain round for ever.
TEST_F(MdiTest, OwnersNamingEachOtherCannotHangTheWalk) {
    HWND dlg = Add({150, 150, 450, 450}, "dialog", "#32770", WS_VISIBLE | WS_POPUP);
    zp::Core::Get().ForeignSetOwner(dlg, frame);
    zp::Core::Get().ForeignSetOwner(frame, dlg);
    Desk().SetForeground(dlg);
    MoveTick(300, 300);  // over the dialog: a top-level window with an owner
    EXPECT_EQ(lastMdi, dlg);
    EXPECT_TRUE(Posted().empty());
}

struct MdiIconRow {
    const char* name;
    LONG mdiIconMode;
    LONG mouseRun;
    LONG mouseRunPos;
    std::vector<std::pair<UINT, WPARAM>> posted;  // message and wParam, in order
    LPARAM lParam;                                // of every posted message
    POINT glideEnd;                               // the 99th point; x < 0: no glide
};

class MdiIconTest : public MdiTest, public testing::WithParamInterface<MdiIconRow> {};

// The minimised document at (120, 140, 480, 460) is under the pointer at
// (200, 200) once its controls are hidden; its centre is (300, 300).
TEST_P(MdiIconTest, AMinimisedChildGetsTheMdiIconAction) {
    const MdiIconRow& row = GetParam();
    cfg.MDIIconMode = row.mdiIconMode;
    cfg.MouseRun = row.mouseRun;
    cfg.MouseRunPos = row.mouseRunPos;
    Desk().SetStyle(edit, WS_CHILD);
    Desk().SetStyle(button, WS_CHILD);
    Desk().Minimize(doc, true);
    MoveTick(200, 200);
    ASSERT_EQ(lastMdi, doc);
    std::vector<sim::Event> posted = Posted();
    ASSERT_EQ(posted.size(), row.posted.size());
    for (size_t i = 0; i < posted.size(); i++) {
        EXPECT_EQ(posted[i].hwnd, doc);
        EXPECT_EQ(posted[i].msg, row.posted[i].first);
        EXPECT_EQ(posted[i].wParam, row.posted[i].second);
        EXPECT_EQ(posted[i].lParam, row.lParam);
    }
    if (row.glideEnd.x < 0) {
        EXPECT_EQ(Count(sim::Event::CursorSet), 0u);
    } else {
        ASSERT_EQ(Count(sim::Event::CursorSet), 99u);
        EXPECT_EQ(LastCursorSet().x, row.glideEnd.x);
        EXPECT_EQ(LastCursorSet().y, row.glideEnd.y);
    }
    EXPECT_TRUE(Foregrounds().empty()) << "never brought to the foreground";
    EXPECT_EQ(Count(sim::Event::Show), 0u);
    EXPECT_EQ(Count(sim::Event::Mci), 0u);
    EXPECT_EQ(Count(sim::Event::Beep), 0u);
}

const std::vector<std::pair<UINT, WPARAM>> kMenuClick = {{WM_NCLBUTTONDOWN, HTCAPTION},
                                                         {WM_LBUTTONUP, 0}};
const std::vector<std::pair<UINT, WPARAM>> kActivate = {{WM_CHILDACTIVATE, 0}};
const std::vector<std::pair<UINT, WPARAM>> kRestore = {{WM_SYSCOMMAND, SC_RESTORE}};

INSTANTIATE_TEST_SUITE_P(
    Mdi, MdiIconTest,
    testing::Values(
        MdiIconRow{"do nothing", 1, 1, 1, {}, 0, {-1, -1}},
        MdiIconRow{"system menu", 2, 1, 1, kMenuClick, 0x10001, {-1, -1}},
        MdiIconRow{"activate", 3, 1, 1, kActivate, 0, {-1, -1}},
        MdiIconRow{"restore without glide", 4, 0, 1, kRestore, 0, {-1, -1}},
        MdiIconRow{"restore and glide to the centre", 4, 1, 1, kRestore, 0, {299, 299}},
        MdiIconRow{"restore and glide near the corner", 4, 1, 2, kRestore, 0, {128, 148}},
        MdiIconRow{"restore with an unknown glide position", 4, 1, 7, kRestore, 0, {-1, -1}},
        MdiIconRow{"mode out of range", 9, 1, 1, {}, 0, {-1, -1}}),
    RowName<MdiIconRow>);

}  // namespace
