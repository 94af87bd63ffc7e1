#pragma once

namespace CVynUSB3 {

// An object saved as a whole settings file.
class IXmlCapable {
public:
    virtual ~IXmlCapable() = default;
    virtual void SaveToFile(const wchar_t* path) = 0;
    virtual void LoadFromFile(const wchar_t* path) = 0;
};

} // namespace CVynUSB3
