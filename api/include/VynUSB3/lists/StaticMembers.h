// Declares the entries of the operation lists included next as a class's
// static members, for what is process-wide rather than of one object
// (lists/README.md); lists/EndMembers.h ends it.
#define VYN_MEMBER(target, ret, name, params, args) static ret name params;
#define VYN_CUSTOM(ret, name, params, args) static ret name params;
#define VYN_EVENT(sender, data, name) static ::VynUSB3::EventHandlers<sender, data>& name();
