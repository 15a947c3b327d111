#include "app/application.hpp"

int main(int argc, char** argv) {
  qualmor::run(argc, argv);
}
