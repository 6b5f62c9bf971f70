#!/usr/bin/python3
"""Prints, as JSON, what Python's email package reads from a message file: the header
names in order, the decoded From, To and Subject, and every leaf part with its decoded
content. Used by the e-mail kit's tests to check what a server received."""

import base64
import email
import email.header
import email.policy
import email.utils
import json
import sys


def decoded(value):
    return str(email.header.make_header(email.header.decode_header(value)))


def main():
    with open(sys.argv[1], "rb") as message_file:
        message = email.message_from_binary_file(message_file, policy=email.policy.compat32)
    result = {
        "header_names": list(message.keys()),
        "subject": decoded(message["Subject"]),
        "from": [[decoded(name), address] for name, address in email.utils.getaddresses([message["From"]])],
        "to": [[decoded(name), address] for name, address in email.utils.getaddresses([message["To"]])],
        "is_multipart": message.is_multipart(),
        "content_type": message.get_content_type(),
        "defects": [type(defect).__name__ for defect in message.defects],
        "parts": [],
    }
    for part in message.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        filename = part.get_param("filename", header="Content-Disposition")
        result["parts"].append({
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "disposition": part.get_content_disposition(),
            "filename": decoded(filename) if filename else None,
            "data_base64": base64.b64encode(payload).decode("ascii"),
            "defects": [type(defect).__name__ for defect in part.defects],
        })
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
