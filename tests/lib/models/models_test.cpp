// The models the library knows, found by name, and the geometry each gives its planes, worked out
// from its panel's sources and gate lines.
#include "epd2in13/model.hpp"
#include "panel_2in13_bwr.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace epd::test {
namespace {

TEST(Models, TheDefaultIsTheSeedPanelAndComesFirst) {
    const PanelModel &model = defaultModel();
    EXPECT_EQ(&model, &models::k2in13Bwr);
    ASSERT_FALSE(knownModels().empty());
    EXPECT_EQ(knownModels().front(), &model);
    EXPECT_EQ(model.name, "2in13-bwr");
    // 122 sources in 16 bytes a row, 250 rows.
    EXPECT_EQ(model.sources, 122);
    EXPECT_EQ(model.gates, 250);
    EXPECT_EQ(model.rowBytes, 16);
    EXPECT_EQ(model.planeBytes(), 4000u);
    EXPECT_EQ(model.rawBytes(), 8000u);
}

TEST(Models, EveryKnownModelIsFoundByItsName) {
    for (const PanelModel *model : knownModels()) EXPECT_EQ(&modelNamed(model->name), model) << model->name;
}

TEST(Models, AnUnknownNameIsRefusedWithTheChoices) {
    try {
        modelNamed("2in9");
        FAIL() << "no error";
    } catch (const std::invalid_argument &error) {
        EXPECT_EQ(std::string(error.what()), "unknown panel model '2in9'; choose one of: 2in13-bwr");
    }
}

}  // namespace
}  // namespace epd::test
