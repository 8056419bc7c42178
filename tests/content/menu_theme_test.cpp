// The menus' generated content as the game loads it: the theme script binds
// every picture the menus draw without a warning, each picture has the
// size it is drawn at (texel for pixel), every course has a picture in each
// light, and the credits are lines the credits screen can draw.
#include <gtest/gtest.h>

#include "menu_theme.h"
#include "render/fonts.h"
#include "render/image.h"
#include "render/textures.h"
#include "test_support.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Checks the generated menu data in the build tree in three independent ways: picture files read
// one by one, the theme script evaluated in a Tcl interpreter, and the credits script taken
// straight from its generator as a string. The script test depends on order: a GL context first,
// then the texture and font tables, then their Tcl commands, and last the script itself. The
// bindings and the credits variable it looks up afterwards are what that one evaluation left
// behind. The other two tests need no GL context or interpreter.
const fs::path data_dir = fs::path(GLISSORA_BUILD_DIR) / "data";

// The file is a bare name; the size test adds the directory and the .rgb ending.
struct picture_size {
    const char* file;
    int width, height;
};

TEST(MenuTheme, PicturesAreTwiceTheSizeTheyAreDrawnAt)
{
    // Laid out at these sizes, made at twice them, so that they stay
    // sharp on windows that scale the menus up.
    const picture_size sizes[] = {
        {"splash_tl", 256, 256},         {"splash_bl", 256, 256},          {"splash_tr", 256, 256},
        {"splash_br", 256, 256},         {"title", 256, 128},              {"corner_bottom_left", 256, 256},
        {"corner_bottom_right", 256, 256}, {"corner_top_left", 256, 256},  {"corner_top_right", 256, 256},
        {"button", 256, 256},            {"button_wide", 512, 256},        {"arrows", 64, 64},
        {"mouse_cursor", 32, 32},        {"conditions_button", 64, 64},    {"wind_button", 64, 64},
        {"snow_button", 64, 64},         {"mirror_button", 64, 64},        {"kiv_life", 32, 64},
        {"no_preview", 256, 256},   // a 4:3 picture in a power-of-two square
    };
    for (const picture_size& s : sizes) {
        std::string error;
        const auto img = read_rgb_image((data_dir / "textures/menu" / (std::string(s.file) + ".rgb")).string(), &error);
        ASSERT_TRUE(img) << s.file << ": " << error;
        EXPECT_EQ(img->width, 2 * s.width) << s.file;
        EXPECT_EQ(img->height, 2 * s.height) << s.file;
        EXPECT_EQ(img->channels, 4) << s.file << ": with alpha";
    }
}

TEST(MenuTheme, TheThemeScriptBindsEveryMenuPictureWithoutAWarning)
{
    script_env env;
    const data_script_run run = run_data_script(env, "source theme.tcl");
    EXPECT_EQ(run.status, TCL_OK) << run.result;
    EXPECT_EQ(run.warnings, "");

    for (const char* binding :
         {"splash_screen_tl", "splash_screen_bl", "splash_screen_tr", "splash_screen_br", "menu_title",
          "menu_bottom_left", "menu_bottom_right", "menu_top_left", "menu_top_right", "menu_button", "menu_button_wide",
          "mouse_cursor", "listbox_arrows", "textarea_arrows", "conditions_button", "wind_button", "snow_button",
          "mirror_button", "kiv_life", "no_preview"}) {
        texture_object id = 0;
        EXPECT_TRUE(get_texture_binding(binding, &id) && id != 0) << binding;
    }

    // A picture of every course in each light, the sunny one also under
    // the course's own name.
    int courses = 0;
    for (const auto& entry : fs::directory_iterator(data_dir / "courses")) {
        const std::string course = entry.path().filename().string();
        ++courses;
        for (const char* light : {"", "_sunny", "_cloudy", "_night"}) {
            texture_object id = 0;
            EXPECT_TRUE(get_texture_binding(course + light, &id)) << course << light;
        }
    }
    EXPECT_GE(courses, 5);

    // The credits: a font binding and a text per line.
    Tcl_Obj* credits = Tcl_GetVar2Ex(env.interp(), "glissora_credits", nullptr, TCL_GLOBAL_ONLY);
    ASSERT_NE(credits, nullptr);
    int count = 0;
    Tcl_Obj** lines = nullptr;
    ASSERT_EQ(Tcl_ListObjGetElements(env.interp(), credits, &count, &lines), TCL_OK);
    EXPECT_GT(count, 20);
    for (int i = 0; i < count; i++) {
        int parts = 0;
        Tcl_Obj** words = nullptr;
        ASSERT_EQ(Tcl_ListObjGetElements(env.interp(), lines[i], &parts, &words), TCL_OK);
        ASSERT_EQ(parts, 2) << Tcl_GetString(lines[i]);
        const std::string binding = Tcl_GetString(words[0]);
        EXPECT_TRUE(binding == "credits_h1" || binding == "credits_h2" || binding == "credits_text" ||
                    binding == "credits_text_small")
            << binding;
    }
}

TEST(MenuTheme, TheCreditsNameTheFreeSoftwareAndItsLicences)
{
    const std::string credits = content::make_credits_script();
    for (const char* name : {"SDL2", "SDL2_mixer", "Tcl", "Mesa", "FreeType", "DejaVu", "libvorbis", "zlib licence",
                             "MIT", "BSD", "GNU General Public License"}) {
        EXPECT_NE(credits.find(name), std::string::npos) << name;
    }
    // The bytes are taken as unsigned char because with a signed char the values from 128 up would
    // be negative and pass the comparison.
    for (unsigned char c : credits) EXPECT_LT(c, 128) << "only characters every font has";
}

} // namespace
