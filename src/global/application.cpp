#include "global/application.hpp"

namespace global {

Application& App() {
    static Application app;
    return app;
}

}  // namespace global
