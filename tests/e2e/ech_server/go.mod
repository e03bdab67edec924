module quorvane.test/ech_server

go 1.24
