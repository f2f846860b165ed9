; Screen forms for automation clients: one section per form, named by what a
; client writes to Terminal.Screen. FieldCount gives the number of fields;
; FieldN gives field N as fourteen comma-separated values:
;   name, -, -, edit flag, "label", -, "row", column, length, -, -, "mask", -, -
; Rows and columns count from 1 at the top left of the screen. No value may be
; empty (write 0), and a definition keeps at most 79 characters.

[ACCOUNT]
FieldCount=3
Field1=HOST,0,0,0,"Host name",0,"1",1,18,0,0,"X",0,0
Field2=ACCOUNT,0,0,1,"Account number",0,"2",9,8,0,0,"XXXXXXXX",0,0
Field3=BALANCE,0,0,0,"Balance",0,"3",9,8,0,0,"99999999",0,0

[CUSTOMER]
FieldCount=1
Field1=CUSTNO,0,0,1,"Customer number",0,"3",20,8,0,0,"99999999",0,0
