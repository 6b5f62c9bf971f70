#pragma once

// What kind of application object runs the engine. The server never runs a GUI application,
// so isGuiApplication is false there.
class EngineUtil
{
public:
    static bool isGuiApplication();
    static bool isNonGuiApplication();
};
