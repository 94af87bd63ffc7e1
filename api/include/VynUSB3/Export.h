#pragma once

// Marks what the shared library offers its hosts. The library is built with
// hidden visibility, so whatever lacks this mark stays inside it.
#define VYNUSB3_API __attribute__((visibility("default")))
