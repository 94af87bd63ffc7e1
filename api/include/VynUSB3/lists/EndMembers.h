#undef VYN_MEMBER
#undef VYN_CUSTOM
#undef VYN_EVENT
