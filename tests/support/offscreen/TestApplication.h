// The application object of widget tests: the program's own (its event
// dispatch shows escaping exceptions in the standard exception box), with a
// notification area the test decides. The offscreen platform only draws into
// memory and counts as having one unless a test says otherwise.
#pragma once

#include "Application.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <optional>

class TTestApplication : public TApplication {
    Q_OBJECT

public:
    using TApplication::TApplication;

    // The one made by the widget tests' main().
    static TTestApplication& Instance() {
        return *static_cast<TTestApplication*>(QCoreApplication::instance());
    }

    bool SystemTrayAvailable() const override;
    // A fixed answer; std::nullopt: the platform's again.
    void SetSystemTrayAvailable(std::optional<bool> available) { trayAvailable_ = available; }

private:
    std::optional<bool> trayAvailable_;
};
