// The printer profiles dialog as its harness opens it in a program of its own: the dialog built
// with a parent and initialised on the test's configuration, its boxes and form dialogs as the
// scripted user meets them, and the store's files as the program leaves them.
#include "composer/dialogs/profiles_fixture.h"

#include "common/cupsd_harness.h"

namespace {

const std::string harness = std::string(QF_BUILD_DIR) + "/tests/qf-profiles-harness";

class profiles_harness : public qf_test::profiles_test {
protected:
    // Runs the harness on configuration 0 in the test language; its output lines.
    std::string run(const std::vector<std::string> &args, const std::string &answer = "",
                    int *status = nullptr)
    {
        std::vector<std::string> argv = {"timeout", "120", "env", "HOME=" + env_->path("home"),
                                         "XDG_RUNTIME_DIR=" + env_->path("home"),
                                         "QF_HARNESS_ANSWER=" + answer, harness, "0", "yy"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        const int r = qf_test::run_program(argv, &out);
        if (status)
            *status = r;
        else
            EXPECT_EQ(0, r) << out;
        return out;
    }
};

TEST_F(profiles_harness, opens_fills_and_closes_the_dialog)
{
    const std::string out = run({});
    EXPECT_NE(std::string::npos,
              out.find("profiles: YY Profile|Druckerprofile,Farbräume|0|Gloss,Shop <b>ICC</b>,"
                       "Proof,Bare,Copy done,Copy open|RGB Wide RGB\n"))
        << out;
    EXPECT_EQ(std::string::npos, out.find("box:")) << out;
}

TEST_F(profiles_harness, the_scripted_user_meets_the_boxes_and_dialogs)
{
    const std::string before = profile_list();
    const std::string out = run({"--press=button_profiles_delete", "--press=button_profiles_rename",
                                 "--press=button_colorspace_remove"},
                                "cancel");
    const std::vector<std::string> lines = {
        "press: button_profiles_delete\n", "box: Tintwell|Profil 'Gloss' löschen?\n",
        "press: button_profiles_rename\n", "dialog: YY Umbenennen\n",
        "press: button_colorspace_remove\n", "box: Tintwell|Error:\nNo color space selected!\n\n",
        "profiles: YY Profile|"};
    size_t at = 0;
    for (const std::string &line : lines) {
        const size_t found = out.find(line, at);
        ASSERT_NE(std::string::npos, found) << line << "in\n" << out;
        at = found + line.size();
    }
    EXPECT_EQ(before, profile_list());
}

class profiles_harness_black : public profiles_harness {
protected:
    void SetUp() override
    {
        black_only_ = true;
        profiles_harness::SetUp();
    }
};

TEST_F(profiles_harness_black, warns_after_showing_the_colour_spaces)
{
    const std::string out = run({});
    const size_t box = out.find("box: Tintwell|The selected printer is only a black&white printer.");
    ASSERT_NE(std::string::npos, box) << out;
    EXPECT_LT(box, out.find("profiles: YY Profile|Druckerprofile,Farbräume|1|")) << out;
}

} // namespace
