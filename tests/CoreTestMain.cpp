#include <QCoreApplication>
#include <gtest/gtest.h>

// The core's tests need no window system: a core application only, so nothing here can
// depend on widgets.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
