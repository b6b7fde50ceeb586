// A real main window, shown offscreen, and short ways to its controls by name.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "UMainForm.h"

template <typename T = QWidget>
T* Control(QWidget* Root, const char* Name) {
    T* control = Root->findChild<T*>(QLatin1String(Name));
    EXPECT_NE(control, nullptr) << Name;
    return control;
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        // The fixed texts below use "." as decimal separator; tests of other locales set their own.
        QLocale::setDefault(QLocale::c());
        Window = std::make_unique<TfrmMain>();
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    void TearDown() override {
        Window.reset();
        QLocale::setDefault(QLocale::c());
    }

    template <typename T = QWidget>
    T* Get(const char* Name) {
        return Control<T>(Window.get(), Name);
    }
    QString Frequency() { return Get<QLineEdit>("edtFrequency")->text(); }
    TModuleParams Collected() {
        TModuleParams params{};
        Window->CollectParams(params);
        return params;
    }

    std::unique_ptr<TfrmMain> Window;
};

inline TModuleParams DefaultBlock() {
    TModuleParams params;
    GetDefaultParams(params);
    return params;
}
