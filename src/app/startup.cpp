/*
 * Builds the window and turns a database that fails to open into an error box and a null result;
 * other exceptions pass on to the caller.
 */
#include "app/startup.h"

#include "platform/dialogs.h"
#include "app/vinyl_app.h"

std::unique_ptr<VinylApp> start_application(const AppEnvironment& env)
{
    try {
        return std::make_unique<VinylApp>(env);
    } catch (const DatabaseStartupError& e) {
        env.dialogs->message(nullptr, MessageKind::Error, "Database Error",
                             QString("The collection database could not be opened or created:\n%1\n\n%2")
                                 .arg(QString::fromStdString(e.path), QString::fromStdString(e.message)));
        return nullptr;
    }
}
