/*
 * Hands over to run(), which ends the process itself instead of returning.
 */
#include "app/application.hpp"

int main() {
  qualmor::run();
}
