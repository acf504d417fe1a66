#pragma once
#include <stdexcept>

// Raised by the serial control; what() is the system's description.
class CommError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
