// The application object a case of the model tests makes for itself.
#pragma once

#include <QCoreApplication>

namespace KWDXModelTest {

class CoreApp {
public:
    CoreApp() : m_app(m_argc, m_argv) {}

private:
    int m_argc = 1;
    char m_name[16] = "kwdxmodel_tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app;
};

}  // namespace KWDXModelTest
